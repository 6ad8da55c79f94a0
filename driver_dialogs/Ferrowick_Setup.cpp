/*
 * Builds and runs the modal setup dialog for the driver's device list and general settings. The
 * constructor creates every control in code. OnCreate checks the settings file, copies the guarded
 * device list into the dialog's own DeviceList, and fills the editors. Apply, Add and Delete
 * change only that copy. OK first checks that the rewritten section keeps the file within its size
 * limit and that a file whose section did not load has been backed up; only then does it replace
 * the guarded list and store the general settings. ShowSetupDialog reports an unreadable or partly
 * read settings file before the dialog is shown.
 */
#include "driver_dialogs/Ferrowick_Setup.h"

#include "common/Opc_Description.h"
#include "driver/Dialogs.h"
#include "driver/Dlm_Libs.h"
#include "driver/DriverModule.h"
#include "driver/SettingsLine.h"
#include "driver_dialogs/DialogControls.h"
#include "driver_dialogs/DrvPictures.h"
#include "platform/os/Convert.h"
#include "platform/os/Files.h"
#include "platform/os/IniFile.h"
#include "platform/os/Text.h"
#include "platform/win/MessageLoop.h"
#include "skin/sFormButtons.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace driver_dialogs {

namespace ui = platform::ui;
namespace os = platform::os;
using driver::TDevice;
using driver::TDeviceList;
using platform::os::Trim;
using namespace platform::os::literals;

namespace {

// SettingsText drops this character from every edited text before it is stored.
constexpr char kEsc = '\x1B';
// Names of the copies OK keeps: <file>.bak, then <file>.bak1 .. .bak99.
constexpr int kBackupNames = 100;

// Device editors: labels in a left column, editors in a right one.
constexpr int kLabelLeft = 8;
constexpr int kLabelWidth = 100;
constexpr int kEditorLeft = 110;
constexpr int kEditorWidth = 197;
// With the values above this is 110 + 197 - 8 = 299: the span from the left edge of the label
// column to the right edge of the editor column.
constexpr int kInnerWidth = kEditorLeft + kEditorWidth - kLabelLeft;  // of a device group box
constexpr int kBrowseWidth = 22;
constexpr int kRowHeight = 21;

// Every label gets a fixed height of 13, whatever width the caller gives.
ui::TLabel* MakeLabel(ui::TComponent* owner, ui::TWinControl* parent, const char* name, std::string_view caption,
                      int left, int top, int width) {
  auto* label = ui::CreateChild<ui::TLabel>(owner, parent, name);
  label->SetBounds(left, top, width, 13);
  label->SetCaption(caption);
  return label;
}

ui::TTabSheet* MakePage(ui::TComponent* owner, ui::TPageControl* pages, const char* name, std::string_view caption) {
  auto* page = ui::Create<ui::TTabSheet>(owner);
  page->SetName(name);
  page->SetPageControl(pages);
  page->SetCaption(caption);
  return page;
}

// Buttons are 26 high and 95 wide unless a width is given. The device list buttons pass 105.
skin::TsBitBtn* MakeButton(ui::TComponent* owner, ui::TWinControl* parent, const char* name, std::string_view caption,
                        int left, int top, int width = 95) {
  auto* button = skin::CreateFormButton(owner, parent, name);
  button->SetBounds(left, top, width, 26);
  button->SetCaption(caption);
  return button;
}

void GiveHint(ui::TControl* control, std::string_view hint) {
  control->SetHint(hint);
  control->SetShowHint(true);
}

// Low and High become the spin edit's bounds; Default is only the value shown before any setting
// is loaded.
struct TSpinLimits {
  int Low, High, Default;
};

// A spin edit of one row with its limits, default value and hint.
ui::TSpinEdit* MakeSpin(ui::TComponent* owner, ui::TWinControl* parent, const char* name, int left, int top, int width,
                        TSpinLimits limits, std::string_view hint) {
  auto* spin = ui::CreateChild<ui::TSpinEdit>(owner, parent, name);
  spin->SetBounds(left, top, width, kRowHeight);
  spin->SetMinValue(limits.Low);
  spin->SetMaxValue(limits.High);
  spin->SetValue(limits.Default);
  GiveHint(spin, hint);
  return spin;
}

// What a spin edit that showed shown stores: shown itself while the user
// left its value as it showed it (shown may lie outside the limits, which
// the spin edit showed cut), otherwise its value within the limits.
int32_t Edited(const ui::TSpinEdit& spin, int32_t shown) {
  // Worked example: with limits 100..5000 and a stored value of 50, the spin edit shows 100,
  // because CheckValue(50) gives 100. If the user leaves it alone, Value() is 100, which equals
  // CheckValue(50), so 50 is kept. If the user types 200, then 200 is stored.
  return spin.Value() == spin.CheckValue(shown) ? shown : spin.Value();
}

// What OK would lose of the settings file as it is now.
TSettingsCheck CheckSettingsFile(const std::string& iniFile) {
  // The file is loaded into a throwaway list, and the general settings it reads are discarded.
  // Only the faults the load reports are kept.
  TDeviceList probe;
  driver::TGeneralSettings ignored;
  probe.LoadFromIni(iniFile, driver::GeneralKey::Section, ignored);
  // A left-out line is reported only when there is no load fault. Otherwise Line holds the faulty
  // key, which may be empty when the section loaded cleanly.
  const bool leftOut = probe.LoadFaultKey().empty() && !probe.LeftOutKey().empty();
  return {leftOut ? probe.LeftOutKey() : probe.LoadFaultKey(), leftOut,
          driver::SettingsFileFault(probe.LoadFileState())};
}

// Where OK keeps a settings file whose section did not load: the first of
// <file>.bak, <file>.bak1 .. <file>.bak99 that does not exist ("" when
// none is free), so that no earlier copy is replaced.
std::string BackupName(const std::string& iniFile) {
  for (int n = 0; n < kBackupNames; ++n) {
    const std::string name = iniFile + ".bak" + (n == 0 ? std::string() : os::IntToStr(n));
    if (!os::FileExists(name)) return name;
  }
  return std::string();
}

// The copies that take every name BackupName could give.
std::string AllBackupsTaken(const std::string& iniFile) {
  return std::string("файлы \""_cp) + iniFile + ".bak\" .. \"" + iniFile + ".bak" + os::IntToStr(kBackupNames - 1) +
         std::string("\" уже существуют"_cp);
}

// The parts of a message, one after the other.
std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text += part;
  return text;
}

}  // namespace

// Flattens an edited text onto one line. Worked example: "a\r\nb\rc\n" becomes "a b c ": the CR LF
// pair becomes one blank, and a lone CR and a lone LF each become a blank. Escape characters are
// removed.
std::string SettingsText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == kEsc) continue;
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // CR LF is one break
    out.push_back(c == '\r' || c == '\n' ? ' ' : c);
  }
  return out;
}

// All pages are built before the first page is made active. The OnCreate and OnDestroy handlers
// are attached here so that they own the lifetime of DeviceList.
TFerrowickSetupDlg::TFerrowickSetupDlg(ui::TComponent* owner) : ui::TForm(owner) {
  SetUpDialogForm(*this, "FerrowickSetupDlg", "Драйвер поддержки технологии OPC. Версия 3.0"_cp, 513, 400);
  BuildHintManager();

  PageControl = ui::CreateChild<ui::TPageControl>(this, this, "PageControl");
  PageControl->SetBounds(4, 4, 505, 358);
  GeneralTabSheet = MakePage(this, PageControl, "GeneralTabSheet", "OPC");
  LogTabSheet = MakePage(this, PageControl, "LogTabSheet", "Параметры"_cp);
  BuildDevicePages();
  BuildParameterPage();
  PageControl->SetActivePage(GeneralTabSheet);

  // OK closes with mrOk unless OnOkButton resets the modal result to keep the dialog open.
  OkBitBtn = MakeButton(this, this, "OkBitBtn", "Да"_cp, 314, 368);
  OkBitBtn->SetDefault(true);
  OkBitBtn->SetModalResult(ui::mrOk);
  OkBitBtn->OnClick = [this](ui::TObject* s) { OnOkButton(s); };
  // Cancel has no handler. Its modal result alone closes the dialog, so the guarded list and the
  // shared settings stay as they were.
  sBitBtn1 = MakeButton(this, this, "sBitBtn1", "Отмена"_cp, 414, 368);
  sBitBtn1->SetCancel(true);
  sBitBtn1->SetModalResult(ui::mrCancel);

  OnCreate = [this](ui::TObject* s) { OnCreateDialog(s); };
  OnDestroy = [this](ui::TObject* s) { OnDestroyDialog(s); };
}

// The dialog's hint look, set as the form's stored values are: every value
// first, then Loaded applies Style (an ellipse with a tail toward the mouse,
// pale yellow, a hard edge, a black bevel and a soft black shadow).
void TFerrowickSetupDlg::BuildHintManager() {
  sHintManager1 = ui::Create<skin::TsHintManager>(this);
  sHintManager1->SetName("sHintManager1");
  sHintManager1->BeginLoading();
  skin::TsPassivePaintStyle& look = sHintManager1->sStyle();
  look.Background().Gradient().SetPercent(100);
  look.Shadow().SetTransparency(74);
  look.Shadow().SetOffset(16);
  look.Shadow().SetBlur(4);
  look.Painting().SetTransparency(0);
  look.Painting().SetColorBorderTop(0);
  look.Painting().SetColor(12778748);
  look.SetGroupIndex(-101);
  sHintManager1->Blur = 0;
  sHintManager1->ExOffset = 26;
  sHintManager1->MarginH = 6;
  sHintManager1->MarginV = 12;
  ui::TFont font;
  font.SetName("MS Sans Serif");
  font.SetHeight(-11);
  font.SetColor(0);
  sHintManager1->SetFont(font);
  sHintManager1->SetPreDefinitions(skin::TsHintsPredefinitions::shCustom);
  sHintManager1->EndLoading();
}

// Page "OPC": the device list, the device pages and the list buttons.
void TFerrowickSetupDlg::BuildDevicePages() {
  // The device list box fills the left part of the page; the device pages and the list buttons sit
  // to its right, starting at x = 158.
  GroupBox1 = ui::CreateChild<ui::TGroupBox>(this, GeneralTabSheet, "GroupBox1");
  GroupBox1->SetBounds(4, 4, 148, 316);
  GroupBox1->SetCaption(" Активные сервера  "_cp);
  DevicesListBox = ui::CreateChild<ui::TListBox>(this, GroupBox1, "DevicesListBox");
  DevicesListBox->SetBounds(6, 4, 132, 288);
  DevicesListBox->OnClick = [this](ui::TObject* s) { OnChangeDeviceIndex(s); };
  GiveHint(DevicesListBox, "Список OPC серверов, обслуживаемых драйвером"_cp);

  SettingPageControl = ui::CreateChild<ui::TPageControl>(this, GeneralTabSheet, "SettingPageControl");
  SettingPageControl->SetBounds(158, 4, 335, 280);
  SettingGeneralTabSheet = MakePage(this, SettingPageControl, "SettingGeneralTabSheet", "Идентификация"_cp);
  TimeOutsTabSheet = MakePage(this, SettingPageControl, "TimeOutsTabSheet", "Контроль"_cp);
  // Both device pages must exist before BuildDeviceEditors and BuildControlEditors place controls
  // on them.
  BuildDeviceEditors();
  BuildControlEditors();
  SettingPageControl->SetActivePage(SettingGeneralTabSheet);

  // The three buttons are 105 wide and 10 apart: x = 158, 273, 388.
  AddBitBtn = MakeButton(this, GeneralTabSheet, "AddBitBtn", "Добавить"_cp, 158, 290, 105);
  AddBitBtn->OnClick = [this](ui::TObject* s) { OnAddDevice(s); };
  ReplaceBitBtn = MakeButton(this, GeneralTabSheet, "ReplaceBitBtn", "Применить"_cp, 273, 290, 105);
  ReplaceBitBtn->OnClick = [this](ui::TObject* s) { OnApplayChanging(s); };
  DelBitBtn = MakeButton(this, GeneralTabSheet, "DelBitBtn", "Удалить"_cp, 388, 290, 105);
  DelBitBtn->OnClick = [this](ui::TObject* s) { OnDeleteDevice(s); };
}

// Page "Идентификация": one row per device setting.
void TFerrowickSetupDlg::BuildDeviceEditors() {
  DeviceParamsGroupBox = ui::CreateChild<ui::TGroupBox>(this, SettingGeneralTabSheet, "DeviceParamsGroupBox");
  DeviceParamsGroupBox->SetBounds(4, 2, 319, 242);
  DeviceParamsGroupBox->SetCaption(" Свойства "_cp);
  ui::TGroupBox* box = DeviceParamsGroupBox;

  DeviceNameLabel = MakeLabel(this, box, "DeviceNameLabel", "Имя устройства:"_cp, kLabelLeft, 6, kLabelWidth);
  DeviceNameEdit = ui::CreateChild<ui::TEdit>(this, box, "DeviceNameEdit");
  DeviceNameEdit->SetBounds(kEditorLeft, 2, kEditorWidth, kRowHeight);
  GiveHint(DeviceNameEdit, "Логическое имя OPC сервера. Используется в информационных целях."_cp);

  DescriptionLabel = MakeLabel(this, box, "DescriptionLabel", "Описание:"_cp, kLabelLeft, 30, kLabelWidth);
  DescriptionMemo = ui::CreateChild<ui::TMemo>(this, box, "DescriptionMemo");
  DescriptionMemo->SetBounds(kEditorLeft, 27, kEditorWidth, 42);
  // With WantReturns off, Enter in the memo goes to the default OK button instead of breaking the
  // line. Breaks that are pasted in are still flattened by SettingsText.
  DescriptionMemo->SetWantReturns(false);
  DescriptionMemo->SetScrollBars(ui::TScrollStyle::ssVertical);
  GiveHint(DescriptionMemo, "Краткое описание OPC сервера. Используется в информационных целях."_cp);

  OPCServerNameLabel = MakeLabel(this, box, "OPCServerNameLabel", "OPC сервер:"_cp, kLabelLeft, 77, kLabelWidth);
  OPCServerNameEdit = ui::CreateChild<ui::TEdit>(this, box, "OPCServerNameEdit");
  // The edit is narrowed by the browse button's width plus a gap of 2, so the button at 110 + 197
  // - 22 = 285 ends exactly at the editor column's right edge.
  OPCServerNameEdit->SetBounds(kEditorLeft, 73, kEditorWidth - kBrowseWidth - 2, kRowHeight);
  GiveHint(OPCServerNameEdit, "Физический OPC сервер, обслуживаемый драйвером."_cp);
  OPCServerBrouserButton = ui::CreateChild<ui::TSpeedButton>(this, box, "OPCServerBrouserButton");
  OPCServerBrouserButton->SetBounds(kEditorLeft + kEditorWidth - kBrowseWidth, 73, kBrowseWidth, kRowHeight);
  OPCServerBrouserButton->SetCaption("...");
  OPCServerBrouserButton->OnClick = [this](ui::TObject* s) { OnGetOPCServerName(s); };

  InterfaceLabel = MakeLabel(this, box, "InterfaceLabel", "Интерфейс:"_cp, kLabelLeft, 101, kLabelWidth);
  InterfaceComboBox = ui::CreateChild<ui::TComboBox>(this, box, "InterfaceComboBox");
  InterfaceComboBox->SetBounds(kEditorLeft, 97, kEditorWidth, kRowHeight);
  InterfaceComboBox->SetStyle(ui::TComboBoxStyle::csDropDownList);
  InterfaceComboBox->Items().Add("События от OPC сервера (IAdviseSink)"_cp);
  InterfaceComboBox->Items().Add("Функция обратного вызова (IOPCDataCallback)"_cp);
  // OnApplayChanging stores the item index as the device's interface: 0 for the first item, 1 for
  // the second.
  InterfaceComboBox->SetItemIndex(0);
  GiveHint(InterfaceComboBox,
           "Интерфейс доступа к OPC серверу. OPC сервер  должен поддерживать хотябы один интерфейс доступа к "
           "данным."_cp);

  PrefixLabel = MakeLabel(this, box, "PrefixLabel", "Имя домена:"_cp, kLabelLeft, 125, kLabelWidth);
  PrefixEdit = ui::CreateChild<ui::TEdit>(this, box, "PrefixEdit");
  PrefixEdit->SetBounds(kEditorLeft, 121, kEditorWidth, kRowHeight);
  // The prefix length is capped here while typing; OnApplayChanging only trims it.
  PrefixEdit->SetMaxLength(kMaxPrefixLength);
  PrefixEdit->SetText("OPC");
  GiveHint(PrefixEdit, "Имя домена, к которому принадлежит OPC сервер. Поле не может быть пустым."_cp);

  LogAddressLabel = MakeLabel(this, box, "LogAddressLabel", "Лог. адрес:"_cp, kLabelLeft, 149, kLabelWidth);
  LogAddressSpinEdit = MakeSpin(this, box, "LogAddressSpinEdit", kEditorLeft, 145, 70,
                                {kMinDeviceAddress, kMaxDeviceAddress, kMinDeviceAddress},
                                "Логический адрес устройства в проекте Halvorsten"_cp);
  // The precision label starts at 110 + 197 - 110 = 197, and its spin edit at 110 + 197 - 44 =
  // 263, so the precision editor ends at the editor column's edge.
  PricisionLabel = MakeLabel(this, box, "PricisionLabel", "Точность:"_cp, kEditorLeft + kEditorWidth - 110, 149, 64);
  PricisionSpinEdit = MakeSpin(this, box, "PricisionSpinEdit", kEditorLeft + kEditorWidth - 44, 145, 44,
                               {0, driver::MaxPrecision, 1}, "Максимальное количество знаков после запятой"_cp);

  EDDLabel = MakeLabel(this, box, "EDDLabel", "Список тегов:"_cp, kLabelLeft, 173, kLabelWidth);
  EDDComboBox = ui::CreateChild<ui::TComboBox>(this, box, "EDDComboBox");
  EDDComboBox->SetBounds(kEditorLeft, 169, kEditorWidth, kRowHeight);
  // As a drop-down list, the combo accepts only names from the description file. With no
  // selection, ComboText is empty and an empty tag list name is stored.
  EDDComboBox->SetStyle(ui::TComboBoxStyle::csDropDownList);
  GiveHint(EDDComboBox, "Список тегов, поддерживаемых OPC сервером."_cp);

  DeviceEnabledCheckBox = ui::CreateChild<ui::TCheckBox>(this, box, "DeviceEnabledCheckBox");
  // The caption names a lock, so the box is checked when the device is not enabled. Both
  // OnChangeDeviceIndex and OnApplayChanging invert the value.
  DeviceEnabledCheckBox->SetBounds(kLabelLeft, 198, kInnerWidth, 17);
  DeviceEnabledCheckBox->SetCaption("Блокировка устройства"_cp);
  GiveHint(DeviceEnabledCheckBox, "Флаг блокировки доступа к OPC серверу."_cp);
}

// Page "Контроль": the two control tags, each with its navigator button.
void TFerrowickSetupDlg::BuildControlEditors() {
  GroupBox2 = ui::CreateChild<ui::TGroupBox>(this, TimeOutsTabSheet, "GroupBox2");
  GroupBox2->SetBounds(4, 2, 319, 242);
  GroupBox2->SetCaption(" Связь с OPC сервером "_cp);
  // 299 - 22 - 4 = 273, which leaves a gap of 4 before each browse button at x = 8 + 299 - 22 =
  // 285.
  constexpr int editWidth = kInnerWidth - kBrowseWidth - 4;
  const auto linkHint = "Тег контроля связи с OPC сервером. Если поле пустое - связь драйвером не контролируется."_cp;
  const auto commandHint = "Тег контроля прохождения команды. Если поле пустое - связь драйвером не контролируется."_cp;

  VarLinkControlLabel =
      MakeLabel(this, GroupBox2, "VarLinkControlLabel", "Контроль связи:"_cp, kLabelLeft, 6, kInnerWidth);
  VarLinkControlEdit = ui::CreateChild<ui::TEdit>(this, GroupBox2, "VarLinkControlEdit");
  VarLinkControlEdit->SetBounds(kLabelLeft, 22, editWidth, kRowHeight);
  GiveHint(VarLinkControlEdit, linkHint);
  VarSelectButton = ui::CreateChild<ui::TButton>(this, GroupBox2, "VarSelectButton");
  VarSelectButton->SetBounds(kLabelLeft + kInnerWidth - kBrowseWidth, 22, kBrowseWidth, kRowHeight);
  VarSelectButton->SetCaption("...");
  VarSelectButton->OnClick = [this](ui::TObject* s) { OnSelectLinkVariable(s); };
  GiveHint(VarSelectButton, linkHint);

  CommandCtrlTagNameLabel = MakeLabel(this, GroupBox2, "CommandCtrlTagNameLabel",
                                      "Тег контроля прохождения команды :"_cp, kLabelLeft, 54, kInnerWidth);
  CommandCtrlTagNameEdit = ui::CreateChild<ui::TEdit>(this, GroupBox2, "CommandCtrlTagNameEdit");
  CommandCtrlTagNameEdit->SetBounds(kLabelLeft, 70, editWidth, kRowHeight);
  GiveHint(CommandCtrlTagNameEdit, commandHint);
  Run_Action_Tag_Name_Button = ui::CreateChild<ui::TButton>(this, GroupBox2, "Run_Action_Tag_Name_Button");
  Run_Action_Tag_Name_Button->SetBounds(kLabelLeft + kInnerWidth - kBrowseWidth, 70, kBrowseWidth, kRowHeight);
  Run_Action_Tag_Name_Button->SetCaption("...");
  // Both browse buttons share one handler; OnSelectLinkVariable picks the edit by comparing the
  // sender with this button.
  Run_Action_Tag_Name_Button->OnClick = [this](ui::TObject* s) { OnSelectLinkVariable(s); };
  GiveHint(Run_Action_Tag_Name_Button, commandHint);
}

// Page "Параметры": the general settings and the log switches.
void TFerrowickSetupDlg::BuildParameterPage() {
  GeneralParamsGroupBox = ui::CreateChild<ui::TGroupBox>(this, LogTabSheet, "GeneralParamsGroupBox");
  GeneralParamsGroupBox->SetBounds(4, 4, 489, 120);
  GeneralParamsGroupBox->SetCaption(" Общие "_cp);
  ui::TGroupBox* box = GeneralParamsGroupBox;

  CommandIntervalLabel =
      MakeLabel(this, box, "CommandIntervalLabel", "Время выполнения единичной команды:"_cp, kLabelLeft, 12, 300);
  // 3000 ms is shown only until ShowSettings puts in the stored interval.
  CommandIntervalSpinEdit =
      MakeSpin(this, box, "CommandIntervalSpinEdit", 390, 8, 85, {kMinCommandInterval, kMaxCommandInterval, 3000},
               "Время, в течении которого драйвер ожидает отклик от устройства или OPC сервера (в милисекундах)."_cp);

  AutoRunServerCheckBox = ui::CreateChild<ui::TCheckBox>(this, box, "AutoRunServerCheckBox");
  AutoRunServerCheckBox->SetBounds(kLabelLeft, 40, 300, 17);
  AutoRunServerCheckBox->SetCaption("Автоматический запуск сервера"_cp);
  GiveHint(AutoRunServerCheckBox, "Флаг автоматического запуска сервера доступа. "_cp);

  CheckServerTimeLabel =
      MakeLabel(this, box, "CheckServerTimeLabel", "Проверять работу сервера каждые (сек):"_cp, kLabelLeft, 72, 300);
  CheckServerTimeSpinEdit = MakeSpin(
      this, box, "CheckServerTimeSpinEdit", 390, 68, 85, {kMinCheckServerInterval, kMaxCheckServerInterval, 60},
      "Период времени, через который проверяется корректность работы приложения доступа к OPC серверу."_cp);

  LOGControlGroupBox = ui::CreateChild<ui::TGroupBox>(this, LogTabSheet, "LOGControlGroupBox");
  LOGControlGroupBox->SetBounds(4, 130, 489, 120);
  LOGControlGroupBox->SetCaption(" Журнал "_cp);
  ErrorLogImage = ui::CreateChild<ui::TImage>(this, LOGControlGroupBox, "ErrorLogImage");
  ErrorLogImage->SetBounds(kLabelLeft, 8, 32, 32);
  LoadDialogPicture(ErrorLogImage->Picture(), InformationPictureName);
  LOGControlLabel = ui::CreateChild<ui::TLabel>(this, LOGControlGroupBox, "LOGControlLabel");
  LOGControlLabel->SetBounds(50, 8, 425, 30);
  LOGControlLabel->SetWordWrap(true);
  LOGControlLabel->SetCaption(
      "Вы можете запретить выдачу отладочных сообщений или сообщений в журнал после пусконалодочных работ "
      "комплекса."_cp);

  LockErrorClassCheckBox = ui::CreateChild<ui::TCheckBox>(this, LOGControlGroupBox, "LockErrorClassCheckBox");
  LockErrorClassCheckBox->SetBounds(50, 50, 300, 17);
  LockErrorClassCheckBox->SetCaption("Запретить запись в журнал"_cp);
  GiveHint(LockErrorClassCheckBox, "Флаг запрета записи в журнал драйвера."_cp);
  LockLOGFileCheckBox = ui::CreateChild<ui::TCheckBox>(this, LOGControlGroupBox, "LockLOGFileCheckBox");
  LockLOGFileCheckBox->SetBounds(50, 74, 300, 17);
  LockLOGFileCheckBox->SetCaption("Запретить запись в LOG файл"_cp);
  GiveHint(LockLOGFileCheckBox,
           "Флаг запрета записи в LOG-файл драйвера. Файл будет иметь имя \"C:\\Ferrowick_V20.log\""_cp);
}

void TFerrowickSetupDlg::OnCreateDialog(ui::TObject*) {
  // The result is kept in settingsCheck_ for ReportUnreadSettings and KeepUnreadFile, so both work
  // from the file as it was when the dialog was created.
  settingsCheck_ = CheckSettingsFile(driver::IniFileName());
  DeviceList = std::make_unique<TDeviceList>();
  if (driver::TGuardedDeviceList* guard = driver::DeviceListGuard())
    guard->With([this](const TDeviceList& devices) { DeviceList->Assign(&devices); });
  for (int32_t i = 0; i < DeviceList->Count(); ++i) DevicesListBox->Items().Add(DeviceList->GetDevice(i)->Name);

  ShowSettings(driver::GeneralSettings());

  EDDComboBox->Clear();
  const common::TOPCDescriptionFile* description = driver::DescriptionFile();
  // Without a description file, the tag list combo stays empty and no device is selected, so the
  // editors keep their defaults.
  if (description == nullptr) return;
  for (int32_t i = 0; i < description->Count(); ++i) EDDComboBox->Items().Add(description->At(i)->DeviceName);
  EDDComboBox->SetEnabled(EDDComboBox->Items().Count() > 0);
  if (DevicesListBox->Items().Count() == 0) return;
  DevicesListBox->SetItemIndex(0);
  // Selecting the first device and calling the handler directly fills the editors, because setting
  // ItemIndex in code does not raise OnClick.
  OnChangeDeviceIndex(this);
}

// Once the copy is gone, SelectedDevice returns null, so any late handler call does nothing.
void TFerrowickSetupDlg::OnDestroyDialog(ui::TObject*) { DeviceList.reset(); }

void TFerrowickSetupDlg::Tell(HostWindowHandle parent, std::string_view text) {
  ShowMessageBoxDialog(parent, Caption(), text, false, false);
}

// A file fault takes precedence and is the only thing reported, since OK will not write such a
// file. An empty Line means the section loaded fully, and nothing is said.
void TFerrowickSetupDlg::ReportUnreadSettings(HostWindowHandle parent) {
  const std::string& iniFile = driver::IniFileName();
  if (!settingsCheck_.FileFault.empty()) {
    Tell(parent, Joined({"Файл конфигурации \""_cp, iniFile, "\" не прочитан: "_cp, settingsCheck_.FileFault,
                         ". При нажатии \"Да\" настройки не будут записаны в файл."_cp}));
    return;
  }
  if (settingsCheck_.Line.empty()) return;
  const std::string head =
      settingsCheck_.LeftOut
          ? Joined({"Раздел ["_cp, driver::GeneralKey::Section, "] файла конфигурации \""_cp, iniFile,
                    "\" прочитан не полностью: строка \""_cp, settingsCheck_.Line,
                    "\" не входит в число устройств (\""_cp, driver::GeneralKey::DeviceCount, "\")."})
          : Joined({"Раздел ["_cp, driver::GeneralKey::Section, "] файла конфигурации \""_cp, iniFile,
                    "\" не прочитан: строка \""_cp, settingsCheck_.Line, "\" отсутствует или содержит ошибку."_cp});
  // The backup name is looked up now only to name it in the message. KeepUnreadFile looks it up
  // again when OK is pressed.
  const std::string backup = BackupName(iniFile);
  if (backup.empty()) {
    Tell(parent, Joined({head, " Копию прежнего файла сохранить нельзя: "_cp, AllBackupsTaken(iniFile),
                         ". При нажатии \"Да\" настройки не будут сохранены."_cp}));
    return;
  }
  Tell(parent, Joined({head, " При нажатии \"Да\" раздел будет перезаписан, а прежний файл сохранен в файл \""_cp,
                       backup, "\"."}));
}

void TFerrowickSetupDlg::ShowSettings(const driver::TGeneralSettings& settings) {
  LockErrorClassCheckBox->SetChecked(settings.LockErrorClass);
  LockLOGFileCheckBox->SetChecked(settings.LockLOGFile);
  CommandIntervalSpinEdit->SetValue(settings.CommandInterval);
  AutoRunServerCheckBox->SetChecked(settings.AutoRunServer);
  CheckServerTimeSpinEdit->SetValue(settings.CheckServerInterval);
}

// Null when the copy is gone. Every handler below treats a null result as nothing selected.
TDevice* TFerrowickSetupDlg::SelectedDevice() const {
  return DeviceList ? DeviceList->GetDevice(DevicesListBox->ItemIndex()) : nullptr;
}

void TFerrowickSetupDlg::OnChangeDeviceIndex(ui::TObject*) {
  const TDevice* device = SelectedDevice();
  if (device == nullptr) return;
  // shownDevice_ records which device's stored values the spin edits are showing, so that Edited
  // is applied only to that device in OnApplayChanging.
  shownDevice_ = device;
  DeviceNameEdit->SetText(device->Name);
  DescriptionMemo->SetMemoText(device->Description);
  OPCServerNameEdit->SetText(device->OPCServerName);
  // Any non-zero interface is the callback, as the server reads it.
  InterfaceComboBox->SetItemIndex(device->OPCInterface == 0 ? 0 : 1);
  PrefixEdit->SetText(device->Prefix);
  DeviceEnabledCheckBox->SetChecked(!device->Enabled);
  LogAddressSpinEdit->SetValue(device->DeviceAddress);
  PricisionSpinEdit->SetValue(device->Precision);
  VarLinkControlEdit->SetText(device->LinkCtrlTagName);
  CommandCtrlTagNameEdit->SetText(device->ComandCtrlTagName);
  // Tag list names match case-sensitively, as the description file's.
  const auto& names = EDDComboBox->Items();
  // If the stored name is not in the combo, the index stays -1 and the combo shows no selection.
  int tagList = -1;
  for (int i = 0; i < names.Count() && tagList < 0; ++i)
    if (names[i] == device->TagListName) tagList = i;
  EDDComboBox->SetItemIndex(tagList);
}

bool TFerrowickSetupDlg::RefuseEmptyServerName() {
  // Trim runs after SettingsText, so a name made only of line breaks or blanks also counts as
  // empty.
  if (!Trim(SettingsText(OPCServerNameEdit->Text())).empty()) return false;
  const std::string caption("Ошибка"_cp);
  const std::string message("Вы должны определить имя OPC сервера."_cp);
  ErrorMessageExt(Handle(), caption.c_str(), message.c_str(), 0);
  return true;
}

void TFerrowickSetupDlg::OnApplayChanging(ui::TObject*) {
  TDevice* device = SelectedDevice();
  if (device == nullptr || RefuseEmptyServerName()) return;
  device->Name = SettingsText(DeviceNameEdit->Text());
  // A device other than the one shown, such as one just added, takes the spin value as it is. For
  // the shown device, an address outside the limits that the user did not touch is kept.
  device->DeviceAddress =
      device == shownDevice_ ? Edited(*LogAddressSpinEdit, device->DeviceAddress) : LogAddressSpinEdit->Value();
  device->Precision = static_cast<uint16_t>(PricisionSpinEdit->Value());
  device->Description = SettingsText(DescriptionMemo->MemoText());
  device->OPCServerName = Trim(SettingsText(OPCServerNameEdit->Text()));
  // max maps an index of -1 (no selection) to interface 0.
  device->OPCInterface = static_cast<uint8_t>(std::max(0, InterfaceComboBox->ItemIndex()));
  device->Prefix = Trim(SettingsText(PrefixEdit->Text()));
  device->Enabled = !DeviceEnabledCheckBox->Checked();
  device->TagListName = SettingsText(EDDComboBox->ComboText());
  // The list box entry is renamed so that it matches the name just stored.
  DevicesListBox->Items().SetStrings(DevicesListBox->ItemIndex(), device->Name);
  device->LinkCtrlTagName = SettingsText(VarLinkControlEdit->Text());
  device->ComandCtrlTagName = Trim(SettingsText(CommandCtrlTagNameEdit->Text()));
}

void TFerrowickSetupDlg::OnAddDevice(ui::TObject* sender) {
  // The check runs before anything is added, so a refused name leaves the list and the list box
  // unchanged.
  if (!DeviceList || RefuseEmptyServerName()) return;
  auto owned = std::make_unique<TDevice>();
  DeviceList->Add(owned.get());
  // Ownership is released only after Add has returned, so the device is freed by unique_ptr if Add
  // throws.
  const TDevice* device = owned.release();  // the list owns it now
  DevicesListBox->Items().Add(device->Name);
  DevicesListBox->SetEnabled(true);
  // Selecting the new last item makes SelectedDevice return it, so OnApplayChanging writes the
  // editors' current values into the new device.
  DevicesListBox->SetItemIndex(DevicesListBox->Items().Count() - 1);
  OnApplayChanging(sender);
}

void TFerrowickSetupDlg::OnDeleteDevice(ui::TObject* sender) {
  // The index is read before the check; SelectedDevice returning null covers both a missing list
  // and no selection.
  const int index = DevicesListBox->ItemIndex();
  if (SelectedDevice() == nullptr) return;
  // This is cleared before the device is freed, so shownDevice_ never points at freed memory.
  // OnChangeDeviceIndex sets it again if another device gets selected.
  shownDevice_ = nullptr;
  DeviceList->FreeAt(index);
  DevicesListBox->Items().Delete(index);
  const int count = DevicesListBox->Items().Count();
  // Worked example: with 3 items, deleting index 2 leaves 2 and selects index 1. Deleting the only
  // item leaves 0 and selects -1, and the handler then finds no device.
  DevicesListBox->SetItemIndex(std::min(index, count - 1));
  DevicesListBox->SetEnabled(count > 0);
  OnChangeDeviceIndex(sender);
}

void TFerrowickSetupDlg::TakeSettings(driver::TGeneralSettings& settings) const {
  const driver::TGeneralSettings& read = driver::GeneralSettings();
  settings.LockErrorClass = LockErrorClassCheckBox->Checked();
  settings.LockLOGFile = LockLOGFileCheckBox->Checked();
  // The comparison is made against the stored settings, so a stored interval outside the spin
  // limits survives OK if the user left it untouched.
  settings.CommandInterval = Edited(*CommandIntervalSpinEdit, read.CommandInterval);
  settings.AutoRunServer = AutoRunServerCheckBox->Checked();
  settings.CheckServerInterval = Edited(*CheckServerTimeSpinEdit, read.CheckServerInterval);
}

bool TFerrowickSetupDlg::SettingsFitTheFile(const driver::TGeneralSettings& settings) {
  const std::string& iniFile = driver::IniFileName();
  const os::TIniFile ini(iniFile);
  std::optional<std::size_t> size;
  try {
    // This is the size the file would have with its section replaced by the dialog's devices and
    // the edited settings.
    size = ini.ReplacedSize(driver::GeneralKey::Section, DeviceList->IniEntries(settings));
  } catch (const os::EIniFileException&) {
    return true;  // the save refuses such a text too, and the driver logs the failed write
  }
  // A file that cannot be read was named when the dialog opened; the save
  // refuses it, and the driver logs the failed write.
  if (!size || *size <= os::MaxIniFileSize) return true;
  const std::string head = Joined({"Настройки не сохранены: файл конфигурации \""_cp, iniFile, "\" превысил бы "_cp,
                                   os::IntToStr(static_cast<int32_t>(os::MaxIniFileSize >> 20)),
                                   " МБ и не был бы прочитан драйвером."_cp});
  // A file whose lines end in LF alone grows by a byte a line when written.
  const std::optional<std::size_t> rewritten = ini.RewrittenSize();
  // If rewriting alone already exceeds the limit, shortening device texts cannot help, so the user
  // is told to shorten the file.
  if (rewritten && *rewritten > os::MaxIniFileSize) {
    Tell(Handle(), Joined({head, " При записи каждая строка файла получает окончание CR LF. Сократите файл."_cp}));
  } else {
    Tell(Handle(), Joined({head, " Сократите тексты устройств."_cp}));
  }
  return false;
}

bool TFerrowickSetupDlg::KeepUnreadFile() {
  const std::string& iniFile = driver::IniFileName();
  // There is nothing to keep when the section loaded fully or when no file exists yet.
  if (settingsCheck_.Line.empty() || !os::FileExists(iniFile)) return true;
  const std::string backup = BackupName(iniFile);
  if (backup.empty()) {
    Tell(Handle(), Joined({"Не удалось сохранить копию файла конфигурации \""_cp, iniFile, "\": "_cp,
                           AllBackupsTaken(iniFile), ". Настройки не сохранены."_cp}));
    return false;
  }
  if (os::CopyFile(iniFile, backup, false)) return true;
  Tell(Handle(), Joined({"Не удалось сохранить копию файла конфигурации \""_cp, iniFile, "\" в файл \""_cp, backup,
                         "\". Настройки не сохранены."_cp}));
  return false;
}

void TFerrowickSetupDlg::OnOkButton(ui::TObject*) {
  driver::TGeneralSettings edited;
  TakeSettings(edited);
  // The size check comes first, so no backup is written for a save that would be refused anyway.
  if (!SettingsFitTheFile(edited) || !KeepUnreadFile()) {
    SetModalResult(ui::mrNone);  // the dialog stays open with what the user entered
    return;
  }
  if (driver::TGuardedDeviceList* guard = driver::DeviceListGuard()) {
    // The driver's list is emptied and filled from the dialog's copy inside one With call.
    guard->With([this](TDeviceList& devices) {
      devices.FreeAll();
      devices.Assign(DeviceList.get());
    });
  }
  driver::TGeneralSettings& settings = driver::GeneralSettings();
  // The edited values are atomics. Each one is read with load and stored into the shared settings
  // field by field.
  settings.LockErrorClass = edited.LockErrorClass.load();
  settings.LockLOGFile = edited.LockLOGFile.load();
  settings.CommandInterval = edited.CommandInterval.load();
  settings.AutoRunServer = edited.AutoRunServer.load();
  settings.CheckServerInterval = edited.CheckServerInterval.load();
}

void TFerrowickSetupDlg::OnSelectLinkVariable(ui::TObject* sender) {
  // The sender decides which edit to fill: the command button fills the command tag edit, and any
  // other sender fills the link tag edit.
  ui::TEdit* edit = sender == Run_Action_Tag_Name_Button ? CommandCtrlTagNameEdit : VarLinkControlEdit;
  // The name is cut to kMaxNavigatorName characters and the buffer is zeroed, so the name and its
  // terminator fit, as the static_assert requires.
  const std::string current = Trim(edit->Text()).substr(0, kMaxNavigatorName);
  static_assert(kMaxNavigatorName < driver::NavigatorNameSize, "the name and its terminator fit the buffer");
  char buffer[driver::NavigatorNameSize] = {};
  std::memcpy(buffer, current.data(), current.size());
  // A zero answer leaves the edit unchanged.
  if (VLNavigatorDialog(Handle(), buffer) == 0) return;
  // The navigator's answer may come without a terminator.
  edit->SetText(std::string_view(buffer, strnlen(buffer, kMaxNavigatorName)));
}

void TFerrowickSetupDlg::OnGetOPCServerName(ui::TObject*) {
  platform::win::ProcessMessages();
  const std::string progId = ShowOPCServerBrowser(Handle());
  // An empty answer from the browser leaves the server name unchanged.
  if (!progId.empty()) OPCServerNameEdit->SetText(progId);
}

bool ShowSetupDialog(HostWindowHandle parent) {
  auto dialog = ui::CreateOwned<TFerrowickSetupDlg>(nullptr);
  dialog->SetParentWindow(parent);
  // The report is shown before the modal dialog, so the user reads what OK would do before
  // editing. The function returns true only when the dialog closed with OK.
  dialog->ReportUnreadSettings(parent);
  return dialog->ShowModal() == ui::mrOk;
}

}  // namespace driver_dialogs
