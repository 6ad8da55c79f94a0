/*
 * Runs the server's main form: it builds a three-page window (driver and server status, requests,
 * commands) with buttons, a one-second timer, a popup menu and a save dialog, then starts the
 * server in OnCreateWindow and takes it down in OnDestroyWindow. The start registers this process
 * in its slot of the shared section. It then loads the devices from the ini file, sets COM
 * security and loads the variable index, takes the description read on a worker, and starts the
 * device windows that connect the devices. After the start, OnGeneralTimer refreshes the status
 * page, advances the heartbeat the driver watches, and mirrors the request and command terminals
 * into their memos. It posts WM_CLOSE once the driver no longer holds the section. The tray icon
 * carries WM_STATUSBARICON back to WMStatusBarIcon, and OnHideWindow hides the form only when that
 * icon exists.
 */
#include "server/MainWindow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <future>
#include <string>
#include <utility>

#include "common/Opc_Description.h"
#include "exchange/ComonDef.h"
#include "exchange/OPCSharedMemory.h"
#include "platform/com/Apartment.h"
#include "platform/os/Convert.h"
#include "platform/os/Files.h"
#include "platform/os/Process.h"
#include "platform/os/Text.h"
#include "platform/ui/Application.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Messages.h"
#include "platform/win/MessageLoop.h"
#include "server/DeviceWindow.h"
#include "server/ServerData.h"
#include "server/ServerDevices.h"
#include "server/ServerErrors.h"
#include "server/ServerStatusDlg.h"
#include "server/VariableIndex.h"
#include "skin/sFormButtons.h"

namespace server {

namespace ui = platform::ui;
namespace win = platform::win;
namespace os = platform::os;
using namespace platform::os::literals;

// A description model read from a file, with the error text of a read
// that failed.
struct TDescriptionRead {
  // Never null after ReadDescription; a missing file gives an empty model rather than none.
  std::unique_ptr<common::TOPCDescriptionFile> Model;
  // Set only when the file exists and LoadFromFile answered false; ErrorText is filled in that
  // case alone.
  bool Failed = false;
  std::string ErrorText;
};

namespace {

// The same uID is used for NIM_ADD and NIM_DELETE, and WMStatusBarIcon checks it in WParam, so the
// three must agree.
constexpr std::uint32_t kTrayIconId = 1;

// Icon handles of this process: the tray record names an icon by a number;
// the icon object stays with the window that made it.
ui::HICON NewIconHandle() {
  // Counts 1, 2, 3 and so on; a handle is never 0, which RemoveTrayIcon and OnDestroyWindow use to
  // mean "no icon".
  static ui::HICON next = 0;
  return ++next;
}

// Reports an exception that a handler swallows, so that it is not lost.
void ReportSwallowed(const char* where) {
  // Rethrows the exception being handled so that it can be matched by type; this must be called
  // from inside a catch handler, since a bare throw with no active exception calls std::terminate.
  try {
    throw;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", where, e.what());
  }
}

// Tells the person in a modal box over the window, with one button "Да".
void TellPerson(std::string_view caption, std::string_view text) {
  const auto box = ui::CreateOwned<ui::TForm>(nullptr);
  box->SetName("SaveErrorBox");
  box->SetCaption(caption);
  box->SetBorderStyle(ui::TFormBorderStyle::bsDialog);
  box->SetPosition(ui::TPosition::poScreenCenter);
  box->SetClientWidth(351);
  box->SetClientHeight(100);
  auto* label = ui::CreateChild<ui::TLabel>(box.get(), box.get(), "MessageLabel");
  label->SetBounds(12, 12, 327, 44);
  label->SetWordWrap(true);
  label->SetCaption(text);
  auto* ok = skin::CreateFormButton(box.get(), box.get(), "OkBitBtn");
  ok->SetBounds(128, 64, 95, 26);
  ok->SetCaption("Да"_cp);
  ok->SetDefault(true);
  ok->SetCancel(true);
  // Default and Cancel make both Enter and Esc press the one button, and its modal result closes
  // the box.
  ok->SetModalResult(ui::mrOk);
  box->ShowModal();
}

// Reads the description at path; a missing file gives an empty model. Any
// thread: it touches nothing of the window.
TDescriptionRead ReadDescription(const std::string& path) {
  TDescriptionRead read;
  read.Model = std::make_unique<common::TOPCDescriptionFile>();
  // A missing file skips LoadFromFile and leaves Failed false, so TakeDescription then reports
  // only that no description was found.
  if (os::FileExists(path) && !read.Model->LoadFromFile(path)) {
    read.Failed = true;
    read.ErrorText = common::DescriptionErrorText();
  }
  return read;
}

// Values 0 to 3 have a text; any other gives an empty string, and UpdateStatusPage then keeps the
// edit's previous text.
std::string DriverStateText(std::uint8_t state) {
  switch (state) {
    case 0: return std::string("Неизвестно"_cp);
    case 1: return std::string("Инициализация"_cp);
    case 2: return std::string("В работе"_cp);
    case 3: return std::string("Остановлен"_cp);
    default: return {};
  }
}

}  // namespace

TServerWindow::TServerWindow(ui::TComponent* owner) : ui::TForm(owner) {
  SetName("ServerWindow");
  SetCaption("Поддержка технологии OPC..."_cp);
  SetBorderStyle(ui::TFormBorderStyle::bsDialog);
  SetPosition(ui::TPosition::poScreenCenter);
  SetClientWidth(460);
  SetClientHeight(396);

  // PageControl must exist before the Build*Page calls attach their tab sheets to it.
  PageControl = ui::CreateChild<ui::TPageControl>(this, this, "PageControl");
  PageControl->SetBounds(8, 8, 444, 344);
  BuildStatusPage();
  BuildRequestsPage();
  BuildCommandsPage();
  PageControl->SetActivePageIndex(0);
  BuildButtons();

  // The timer starts disabled and is switched on by OnCreateWindow's guard as the start ends, so
  // no tick runs before the slot, devices and windows exist.
  GeneralTimer = ui::Create<ui::TTimer>(this);
  GeneralTimer->SetName("GeneralTimer");
  GeneralTimer->SetEnabled(false);
  GeneralTimer->SetInterval(1000);
  GeneralTimer->SetOnTimer([this](ui::TObject* s) { OnGeneralTimer(s); });

  PopupMenu = ui::Create<ui::TPopupMenu>(this);
  PopupMenu->SetName("PopupMenu");
  SaveToFileMenuItem = ui::Create<ui::TMenuItem>(this);
  SaveToFileMenuItem->SetName("SaveToFileMenuItem");
  SaveToFileMenuItem->SetCaption("Сохранить в файл..."_cp);
  SaveToFileMenuItem->OnClick = [this](ui::TObject* s) { OnSaveToFile(s); };
  PopupMenu->Items()->Add(SaveToFileMenuItem);
  // This needs BuildRequestsPage to have run already. The save item is reachable only from the
  // requests memo, and OnSaveToFile also checks that page is active.
  RequestsMemo->SetPopupMenu(PopupMenu);

  SaveDialog = ui::Create<ui::TSaveDialog>(this);
  SaveDialog->SetName("SaveDialog");
  SaveDialog->Title = "Сохранить как..."_cp;
  SaveDialog->Filter = "Текстовый файл (*.txt)|*.txt"_cp;
  SaveDialog->DefaultExt = "*.txt";

  OnCreate = [this](ui::TObject* s) { OnCreateWindow(s); };
  OnDestroy = [this](ui::TObject* s) { OnDestroyWindow(s); };
  OnCloseQuery = [this](ui::TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
  // WM_STATUSBARICON is the callback message PutUpTrayIcon registers with the shell for the tray
  // icon.
  SetMessageHandler(win::WM_STATUSBARICON, [this](ui::TMessage& m) { WMStatusBarIcon(m); });
}

TServerWindow::~TServerWindow() = default;

// ---------------------------------------------------------------- layout

ui::TEdit* TServerWindow::AddField(ui::TGroupBox* box, int row, const char* name,
                                   std::string_view caption) {
  // Rows from the top of the box's client area (below its caption line).
  const int top = 4 + row * 26;
  ui::TLabel* label = ui::Create<ui::TLabel>(this);
  // The label's name is the edit's name with its last four characters replaced: "PIDEdit" becomes
  // "PIDLabel". Every caller therefore passes a name ending in "Edit".
  label->SetName(std::string(name).replace(std::strlen(name) - 4, 4, "Label"));
  label->SetParent(box);
  // The label sits 4 pixels lower than its 21-pixel edit so that their texts line up. Rows are 26
  // pixels apart, so row 5 starts at 4 + 5*26 = 134.
  label->SetBounds(12, top + 4, 150, 13);
  label->SetCaption(caption);
  ui::TEdit* edit = ui::CreateChild<ui::TEdit>(this, box, name);
  edit->SetBounds(168, top, 248, 21);
  edit->SetReadOnly(true);
  edit->SetTabStop(false);
  label->SetFocusControl(edit);
  return edit;
}

void TServerWindow::BuildStatusPage() {
  StatusTabSheet = ui::CreateChild<ui::TTabSheet>(this, nullptr, "StatusTabSheet");
  StatusTabSheet->SetPageControl(PageControl);
  StatusTabSheet->SetCaption("Состояние"_cp);

  KernelGroupBox = ui::CreateChild<ui::TGroupBox>(this, StatusTabSheet, "KernelGroupBox");
  KernelGroupBox->SetBounds(4, 4, 428, 124);
  KernelGroupBox->SetCaption(" Halvorsten ");
  DmlNameEdit = AddField(KernelGroupBox, 0, "DmlNameEdit", "Имя драйвера:"_cp);
  DmlStateEdit = AddField(KernelGroupBox, 1, "DmlStateEdit", "Состояние драйвера:"_cp);
  DmlTagCounterEdit = AddField(KernelGroupBox, 2, "DmlTagCounterEdit", "Количество тегов:"_cp);
  DmlTransactionIdEdit = AddField(KernelGroupBox, 3, "DmlTransactionIdEdit", "ID транзакции:"_cp);

  ServerGroupBox = ui::CreateChild<ui::TGroupBox>(this, StatusTabSheet, "ServerGroupBox");
  // A height of 176 holds six rows: the last edit spans 134 to 155 below the caption line.
  ServerGroupBox->SetBounds(4, 132, 428, 176);
  ServerGroupBox->SetCaption(" Сервер связи "_cp);
  ConfigFileNameEdit = AddField(ServerGroupBox, 0, "ConfigFileNameEdit", "Файл конфигурации:"_cp);
  ServerTransactionIdEdit = AddField(ServerGroupBox, 1, "ServerTransactionIdEdit", "ID транзакции:"_cp);
  PIDEdit = AddField(ServerGroupBox, 2, "PIDEdit", "ID процесса:"_cp);
  WindowHandleEdit = AddField(ServerGroupBox, 3, "WindowHandleEdit", "ID окна:"_cp);
  TerminalIdEdit = AddField(ServerGroupBox, 4, "TerminalIdEdit", "ID терминала:"_cp);
  CommandsTerminalIdEdit = AddField(ServerGroupBox, 5, "CommandsTerminalIdEdit", "ID терминала команд:"_cp);
}

void TServerWindow::BuildRequestsPage() {
  RequestsTabSheet = ui::CreateChild<ui::TTabSheet>(this, nullptr, "RequestsTabSheet");
  RequestsTabSheet->SetPageControl(PageControl);
  RequestsTabSheet->SetCaption("Запросы"_cp);

  // Row 0 holds the titles, so data row r is device r-1; FillOPCServerList, OnSelectOPCServer and
  // OnShowOPCStatus all rely on this offset.
  OPCServerList = ui::CreateChild<ui::TValueListEditor>(this, RequestsTabSheet, "OPCServerList");
  OPCServerList->SetBounds(4, 4, 428, 96);
  OPCServerList->TitleCaptions().Clear();
  OPCServerList->TitleCaptions().Add("OPC сервер"_cp);
  OPCServerList->TitleCaptions().Add("Путь к серверу"_cp);
  OPCServerList->OnClick = [this](ui::TObject* s) { OPCServerListClick(s); };
  OPCServerList->OnDblClick = [this](ui::TObject* s) { OnShowOPCStatus(s); };
  OPCServerList->OnSelectCell = [this](ui::TObject* s, int c, int r, bool& ok) {
    OnSelectOPCServer(s, c, r, ok);
  };

  RequestsGroupBox = ui::CreateChild<ui::TGroupBox>(this, RequestsTabSheet, "RequestsGroupBox");
  RequestsGroupBox->SetBounds(4, 104, 428, 204);
  RequestsGroupBox->SetCaption(" Полученные данные "_cp);
  RequestsMemo = ui::CreateChild<ui::TMemo>(this, RequestsGroupBox, "RequestsMemo");
  RequestsMemo->SetAlign(ui::TAlign::alClient);
  RequestsMemo->SetReadOnly(true);
  RequestsMemo->SetScrollBars(ui::TScrollStyle::ssVertical);
}

void TServerWindow::BuildCommandsPage() {
  CommandsTabSheet = ui::CreateChild<ui::TTabSheet>(this, nullptr, "CommandsTabSheet");
  CommandsTabSheet->SetPageControl(PageControl);
  CommandsTabSheet->SetCaption("Команды"_cp);

  CommandsTerminalGroupBox = ui::CreateChild<ui::TGroupBox>(this, CommandsTabSheet, "CommandsTerminalGroupBox");
  CommandsTerminalGroupBox->SetBounds(4, 4, 428, 304);
  CommandsTerminalGroupBox->SetCaption(" Терминальное окно команд  "_cp);
  CommandsMemo = ui::CreateChild<ui::TMemo>(this, CommandsTerminalGroupBox, "CommandsMemo");
  CommandsMemo->SetAlign(ui::TAlign::alClient);
  CommandsMemo->SetReadOnly(true);
  CommandsMemo->SetScrollBars(ui::TScrollStyle::ssVertical);
}

void TServerWindow::BuildButtons() {
  LockTerminalCheckBox = ui::CreateChild<ui::TCheckBox>(this, this, "LockTerminalCheckBox");
  LockTerminalCheckBox->SetBounds(8, 366, 160, 17);
  LockTerminalCheckBox->SetCaption("Блокировка терминала"_cp);
  LockTerminalCheckBox->SetChecked(true);

  OkBitBtn = skin::CreateFormButton(this, this, "OkBitBtn");
  OkBitBtn->SetBounds(196, 362, 80, 25);
  OkBitBtn->SetCaption("Скрыть"_cp);
  OkBitBtn->SetDefault(true);
  OkBitBtn->OnClick = [this](ui::TObject* s) { OnHideWindow(s); };

  ReloadBitBtn = skin::CreateFormButton(this, this, "ReloadBitBtn");
  ReloadBitBtn->SetBounds(284, 362, 80, 25);
  ReloadBitBtn->SetCaption("Выгрузить"_cp);
  ReloadBitBtn->OnClick = [this](ui::TObject* s) { CloseBitBtnClick(s); };

  ClearBitBtn = skin::CreateFormButton(this, this, "ClearBitBtn");
  ClearBitBtn->SetBounds(372, 362, 80, 25);
  ClearBitBtn->SetCaption("Очистить"_cp);
  ClearBitBtn->OnClick = [this](ui::TObject* s) { OnClearTerminals(s); };
}

// ---------------------------------------------------------------- start

void TServerWindow::OnCreateWindow(ui::TObject*) {
  // Without the shared-section object the process ends with exit code 1 before any other step.
  if (Intercom == nullptr) std::exit(1);
  ServerClosing = false;
  // The destructor enables the timer whether OnCreateWindow ends normally or by an exception from
  // any later step.
  struct EnableTimerAtEnd {
    ui::TTimer* timer;
    ~EnableTimerAtEnd() { timer->SetEnabled(true); }
  } guard{GeneralTimer};

  startupMessages_ = std::make_unique<os::TStringList>();
  ServerErrors = std::make_unique<TBaseErrorClass>();
  // The description is read on a worker while the start goes on: nothing
  // before the device windows uses it (without a thread to be had, it is
  // read when taken). IniFileName is the program's path with ".ini", so
  // this is the program's path with ".edd".
  std::future<TDescriptionRead> description = std::async(
      std::launch::async | std::launch::deferred, ReadDescription, os::ChangeFileExt(IniFileName, ".edd"));
  // The slot records Handle(), so this runs here in OnCreate, once the form's window exists.
  RegisterOwnSlot();
  DeviceList = std::make_unique<TDeviceList>();
  DeviceList->LoadFromIni(IniFileName, "OPCSRV");
  // This has to follow LoadFromIni, because the list is filled from DeviceList.
  FillOPCServerList();
  // COM takes process-wide security once, before interfaces are marshalled, so this precedes
  // StartDeviceWindows, which connects the OPC servers.
  InitializeSecurity();
  VariableIndex = std::make_unique<TVariableIndex>();
  // Loaded before StartDeviceWindows connects the devices whose values pass through the index.
  VariableIndex->LoadFromShared();
  // get waits for the worker, or for a deferred launch runs ReadDescription right here; an
  // exception from the read would be rethrown at this point.
  TakeDescription(description.get());
  StartDeviceWindows();
  // This returns at once while the form is hidden; a shown window is then filled by the next timer
  // tick.
  UpdateStatusPage();
  // Placed last: the form's caption becomes the tray tooltip, and success hides the main form.
  PutUpTrayIcon();
}

void TServerWindow::TakeDescription(TDescriptionRead read) {
  DescriptionFile = std::move(read.Model);
  if (read.Failed) {
    // A failed load adds its own error text and then the general message. If the model is also
    // empty, a third message follows.
    startupMessages_->Add(read.ErrorText);
    startupMessages_->Add("Ошибка в файле описания OPC серверов."_cp);
  }
  if (DescriptionFile->Count() == 0)
    startupMessages_->Add("Описание OPC серверов не обнаружено."_cp);
}

void TServerWindow::RegisterOwnSlot() {
  // With no open section, this process takes no slot, and OnDestroyWindow likewise skips clearing
  // it.
  if (!SectionOpen()) return;
  exchange::TServerData& slots = *Intercom->ServerData();
  slots.SetOwnProcessId(static_cast<std::int32_t>(os::GetCurrentProcessId()));
  // The handle is stored narrowed to 32 bits; OnDestroyWindow clears this field, the process id
  // and the running flag again.
  slots.SetOwnWindowHandle(static_cast<std::int32_t>(Handle()));
  slots.SetOwnRunning(true);
}

void TServerWindow::InitializeSecurity() {
  constexpr std::uint32_t kAuthnLevelNone = 1;
  constexpr std::uint32_t kImpLevelImpersonate = 3;
  // Passes no security descriptor, -1 to let COM choose the authentication services,
  // authentication level 1 (none) and impersonation level 3 (impersonate).
  const platform::com::HRESULT hr = platform::com::CoInitializeSecurity(
      nullptr, -1, nullptr, nullptr, kAuthnLevelNone, kImpLevelImpersonate, nullptr, 0, nullptr);
  // A failure is only reported; the start goes on with whatever security COM already has.
  if (platform::com::FAILED(hr)) {
    const std::int32_t code = ErrorCode::DcomSecurity;
    ServerErrors->ReportText(code, ServerErrors->GetErrorText(code, 0));
  }
}

// Starting the windows connects every enabled device.
void TServerWindow::StartDeviceWindows() {
  deviceWindows_ = std::make_unique<TDeviceWindowList>();
  // The results of Build and StartAll are not checked. With no devices no window is made, and the
  // start carries on.
  deviceWindows_->Build(DeviceList.get());
  deviceWindows_->StartAll();
}

// Ends the tick threads and disconnects every device.
void TServerWindow::StopDeviceWindows() {
  // The null check covers a destroy after a start that never reached StartDeviceWindows.
  if (deviceWindows_ != nullptr) deviceWindows_->StopAll();
}

void TServerWindow::PutUpTrayIcon() {
  if (AddTrayIcon(Handle(), Caption(), win::WM_STATUSBARICON)) {
    // A tray icon makes the form start hidden; the double-click handler can show it again.
    ui::Application().ShowMainForm = false;
    return;
  }
  const std::int32_t code = ErrorCode::TrayIcon;
  ServerErrors->ReportText(code, ServerErrors->GetErrorText(code, 0));
  // Shown as usual: the application shows its main form; a window made
  // otherwise is shown here.
  ui::Application().ShowMainForm = true;
  // The application shows its main form itself, so Show is needed only when this form is not the
  // main form.
  if (ui::Application().MainForm() != this) Show();
}

// ---------------------------------------------------------------- tray

bool TServerWindow::AddTrayIcon(win::HWND window, std::string_view tip, std::uint32_t callbackMessage) {
  // The icon file sits beside the program, with its path taken from IniFileName.
  const std::string icoPath = os::ChangeFileExt(IniFileName, ".ico");
  if (os::FileExists(icoPath)) {
    // An icon file that cannot be read is no icon: the user placed it there
    // to be shown, so the resource does not stand in for it.
    auto icon = std::make_unique<ui::TIcon>();
    try {
      icon->LoadFromFile(icoPath);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", icoPath.c_str(), e.what());
      return false;
    }
    iconImage_ = std::move(icon);
    // trayIcon_ is a number from NewIconHandle rather than the TIcon object; the TIcon is kept in
    // iconImage_ or resourceIcon_ until RemoveTrayIcon.
    trayIcon_ = NewIconHandle();
  } else {
    auto icon = std::make_unique<ui::TIcon>();
    try {
      icon->LoadFromResourceName(kStatusBarIconResource);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", kStatusBarIconResource.data(), e.what());
      return false;
    }
    resourceIcon_ = std::move(icon);
    trayIcon_ = NewIconHandle();
  }
  // Zero-initialising data keeps szTip NUL-terminated, because the copy stops one byte short: with
  // a 64-byte szTip, a 70-character caption keeps its first 63 bytes.
  ui::NOTIFYICONDATAA data{};
  data.cbSize = sizeof(data);
  data.hWnd = window;
  data.uID = kTrayIconId;
  data.uFlags = ui::NIF_MESSAGE | ui::NIF_ICON | ui::NIF_TIP;
  data.uCallbackMessage = callbackMessage;
  data.hIcon = trayIcon_;
  const std::size_t n = std::min(tip.size(), sizeof(data.szTip) - 1);
  std::memcpy(data.szTip, tip.data(), n);
  // On failure the loaded icon objects and trayIcon_ stay set; OnDestroyWindow's check of
  // trayIcon_ still calls RemoveTrayIcon to release them.
  if (!ui::Shell_NotifyIconA(ui::NIM_ADD, &data)) return false;
  // trayIconAdded_ decides between hiding and minimising in OnHideWindow and whether NIM_DELETE is
  // sent.
  trayIconAdded_ = true;
  return true;
}

void TServerWindow::RemoveTrayIcon(win::HWND window) {
  if (trayIconAdded_) {
    ui::NOTIFYICONDATAA data{};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    data.uID = kTrayIconId;
    // The shell finds the icon by the same window and uID pair that NIM_ADD used.
    ui::Shell_NotifyIconA(ui::NIM_DELETE, &data);
    trayIconAdded_ = false;
  }
  resourceIcon_.reset();
  iconImage_.reset();
  trayIcon_ = 0;
}

void TServerWindow::WMStatusBarIcon(ui::TMessage& message) {
  // The shell passes the icon's uID in WParam and the mouse message in LParam, so only a left
  // double-click on this icon shows the form.
  if (message.WParam != kTrayIconId || message.LParam != ui::WM_LBUTTONDBLCLK) return;
  try {
    // The exception is caught so that it does not leave the message handler; ReportSwallowed
    // prints it.
    Show();
  } catch (...) {
    ReportSwallowed("WMStatusBarIcon");
  }
}

// ---------------------------------------------------------------- timer

void TServerWindow::OnGeneralTimer(ui::TObject*) {
  if (!SectionOpen() || ServerClosing) return;
  // If the driver has let go of the section, the server closes itself.
  if (!Intercom->DriverHolds()) {
    // The driver's process has gone without closing us: end as on its
    // WM_CLOSE, so that the section and the OPC servers are let go.
    win::PostMessage(Handle(), win::WM_CLOSE, 0, 0);
    return;
  }
  // The status page is updated before the heartbeat advances, so ServerTransactionIdEdit shows the
  // value from before this tick's step.
  UpdateStatusPage();
  BumpHeartbeat();
  // The lock box starts checked, so the memos stay frozen until the person unchecks it. While the
  // form is hidden, nothing is copied.
  if (Visible() && !LockTerminalCheckBox->Checked()) {
    RequestsMemo->Lines() = RequestTerminal;
    RequestsMemo->Invalidate();
    CommandsMemo->SetMemoText(CommandsLog);
  }
}

void TServerWindow::BumpHeartbeat() {
  exchange::TServerData& slots = *Intercom->ServerData();
  slots.SetOwnHeartbeat(exchange::NextHeartbeat(slots.GetOwnHeartbeat()));
}

void TServerWindow::UpdateStatusPage() {
  // Fields refresh only while the form is visible; since the timer ticks each second, a newly
  // shown form is up to date within one second.
  if (!Visible() || !SectionOpen()) return;
  const exchange::THalvorstenInfo& info = *Intercom->HalvorstenInfo();
  const exchange::TServerData& slots = *Intercom->ServerData();
  DmlNameEdit->SetText(info.GetDescription());
  if (const std::string state = DriverStateText(info.GetState()); !state.empty())
    DmlStateEdit->SetText(state);
  DmlTagCounterEdit->SetText(os::IntToStr(Intercom->DMLVariables()->Count()));
  DmlTransactionIdEdit->SetText(os::IntToStr(info.GetTransactionId()));
  ConfigFileNameEdit->SetText(IniFileName);
  ServerTransactionIdEdit->SetText(os::IntToStr(slots.GetOwnHeartbeat()));
  PIDEdit->SetText(os::IntToStr(slots.GetOwnProcessId()));
  WindowHandleEdit->SetText(os::IntToStr(slots.GetOwnWindowHandle()));
  TerminalIdEdit->SetText(os::IntToStr(Intercom->Terminal1()->GetCounter()));
  CommandsTerminalIdEdit->SetText(os::IntToStr(Intercom->Terminal2()->GetCounter()));
}

// ---------------------------------------------------------------- list

void TServerWindow::FillOPCServerList() {
  OPCServerList->Strings().Clear();
  if (DeviceList != nullptr) {
    for (std::int32_t i = 0; i < DeviceList->Count(); ++i) {
      const TDevice* device = DeviceList->GetDevice(i);
      // One "Name=OPCServerName" line per device, in DeviceList order, which the value list editor
      // splits into its two columns.
      OPCServerList->Strings().Add(device->Name + "=" + device->OPCServerName);
    }
  }
  OPCServerList->Invalidate();
  const bool rows = OPCServerList->Strings().Count() > 0;
  // An empty list is disabled and gets no row; otherwise row 1, the first device, is selected.
  OPCServerList->SetEnabled(rows);
  if (rows) OPCServerList->SetRow(1);
}

void TServerWindow::OnSelectOPCServer(ui::TObject*, int, int row, bool&) {
  // Row -1 (an empty list) selects no device.
  SelectedDevice = row >= 1 ? row - 1 : -1;
  // Clearing on every selection leaves the request terminal holding only the newly selected
  // device's requests.
  RequestTerminal.Clear();
}

void TServerWindow::OPCServerListClick(ui::TObject* sender) {
  const bool windows = deviceWindows_ != nullptr && deviceWindows_->Count() > 0;
  // A click while no row is selected falls back to row 1 when devices and windows exist. canSelect
  // is not read afterwards.
  if (OPCServerList->Row() < 0 && windows && OPCServerList->Strings().Count() > 0) OPCServerList->SetRow(1);
  bool canSelect = true;
  OnSelectOPCServer(sender, OPCServerList->Col(), OPCServerList->Row(), canSelect);
}

// The row's device number is looked up in every device window: one window
// holds all devices, so a bound by the number of windows would serve only
// the first row.
void TServerWindow::OnShowOPCStatus(ui::TObject*) {
  try {
    // The row's index is looked up as a DeviceNumber, so row r shows the device numbered r-1.
    const std::int32_t number = OPCServerList->Row() - 1;
    if (number < 0 || deviceWindows_ == nullptr) return;
    TDevice* device = deviceWindows_->FindDeviceByNumber(number);
    // A device without a connected OPC server shows nothing.
    if (device == nullptr || !device->OPCServer) return;
    ShowStatusOfServer(this, *device->OPCServer.Get());
  } catch (...) {
    ReportSwallowed("OnShowOPCStatus");
  }
}

// ---------------------------------------------------------------- buttons

void TServerWindow::FormCloseQuery(ui::TObject*, bool& canClose) { canClose = true; }

// Without a tray icon nothing could show a hidden window again: it is
// minimised instead where the display can restore it, else left shown.
void TServerWindow::OnHideWindow(ui::TObject*) {
  try {
    if (trayIconAdded_)
      Hide();
    else
      ui::Backend().MinimizeWindow(*this);
  } catch (...) {
    ReportSwallowed("OnHideWindow");
  }
}

void TServerWindow::CloseBitBtnClick(ui::TObject*) { Close(); }

void TServerWindow::OnClearTerminals(ui::TObject*) {
  // The sources are cleared along with the memos, so the next unlocked tick does not fill them
  // again.
  CommandsLog.clear();
  RequestTerminal.Clear();
  RequestsMemo->Clear();
  CommandsMemo->Clear();
}

void TServerWindow::OnSaveToFile(ui::TObject*) {
  // Only acts while the requests page (index 1) is active.
  if (PageControl->ActivePageIndex() != 1) return;
  try {
    // Only a failed write is told to the person, in a modal box; cancelling the dialog does
    // nothing.
    if (SaveDialog->Execute() && !RequestsMemo->Lines().SaveToFile(SaveDialog->FileName)) {
      TellPerson(Caption(),
                 std::string("Полученные данные не удалось сохранить в файл \""_cp) + SaveDialog->FileName + "\".");
    }
  } catch (...) {
    ReportSwallowed("OnSaveToFile");
  }
}

// ---------------------------------------------------------------- stop

void TServerWindow::ShowClosingStep(std::string_view caption) {
  SetCaption(caption);
  // Repaint draws the caption at once, because the steps that follow block the message loop.
  Repaint();
}

void TServerWindow::OnDestroyWindow(ui::TObject*) {
  // destroyed_ makes a second call return at once, so shutdown runs a single time.
  if (destroyed_) return;
  destroyed_ = true;
  // Set first, so a timer tick that is still pending returns without touching the section.
  ServerClosing = true;
  startupMessages_.reset();
  GeneralTimer->SetEnabled(false);
  ShowClosingStep("Timer stopping");
  ShowClosingStep("Device request stopping.");
  // Stopping ends each tick thread and disconnects every device while the section is still open.
  StopDeviceWindows();
  ShowClosingStep("Server stopped.");
  // The whole slot is cleared before the section goes, so that the driver's
  // stop never waits on a slot naming a window that no longer exists.
  if (SectionOpen()) {
    exchange::TServerData& slots = *Intercom->ServerData();
    slots.SetOwnRunning(false);
    slots.SetOwnProcessId(0);
    slots.SetOwnWindowHandle(0);
  }
  // The section goes only after the slot is cleared. The device windows are already stopped but
  // are freed just after.
  Intercom.reset();
  DeviceList.reset();
  deviceWindows_.reset();
  VariableIndex.reset();
  ServerErrors.reset();
  // The trayIcon_ test also frees icons loaded for a NIM_ADD that failed. Handle() is still valid
  // inside OnDestroy.
  if (trayIconAdded_ || trayIcon_ != 0) RemoveTrayIcon(Handle());
}

}  // namespace server
