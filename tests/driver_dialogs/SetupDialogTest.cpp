// The device setup dialog through DLMSetupDeviceDrv's body, the driver
// initialised in configuration-only mode from a settings file and a
// description file of the test's own. A user drives the dialog through the
// headless driver; the results are read from the driver's device list,
// its general settings and the settings file.

#include "driver_dialogs/Ferrowick_Setup.h"

#include "driver/Devices.h"
#include "driver/DriverModule.h"
#include "platform/os/IniFile.h"
#include "platform/os/Text.h"
#include "platform/ui/Headless.h"
#include "tests/driver/DriverTestSupport.h"
#include "tests/driver_dialogs/DialogRegistry.h"
#include "tests/driver_dialogs/KernelDialogs.h"
#include "tests/skin/HintTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace ui = platform::ui;
namespace fs = std::filesystem;
using driver::TDevice;
using driver::TDeviceList;
using driver_dialogs::TFerrowickSetupDlg;
using namespace platform::os::literals;
using Driver = ui::THeadlessDriver;
using dialogtest::Kernel;

// Zero means no host window is passed to the setup call.
constexpr driver::HostWindowHandle kHostWindow = 0;
// Fed into editors and hand-written settings lines, where it must not reach the stored settings.
const std::string kEsc = "\x1B";

// Lists Mixer before Boiler. The dialog's combo box shows them sorted, so Boiler is item 0 and
// Mixer is item 1, as the tag-list tests rely on.
const char kDescription[] =
    "<OPC_Description>\r\n"
    " <device name=\"Mixer\"><tagstlist>"
    "<opctag name=\"M.Speed\" type=\"float\" proc=\"value\" hvaddress=\"1\"/></tagstlist></device>\r\n"
    " <device name=\"Boiler\"><tagstlist>"
    "<opctag name=\"B.Level\" type=\"float\" proc=\"value\" hvaddress=\"1\"/></tagstlist></device>\r\n"
    "</OPC_Description>\r\n";

// Holds the five general settings in the order that Read fills them, so one comparison checks them
// all.
struct Globals {
  bool LockErrorClass = false;
  bool LockLOGFile = false;
  int32_t CommandInterval = 3000;
  bool AutoRunServer = true;
  int32_t CheckServerInterval = 60;
  bool operator==(const Globals&) const = default;
};

// Every device gets the prefix "OPC" and is enabled. Its tag list defaults to Boiler, which the
// description file defines.
TDevice MakeDevice(std::string name, int32_t address, std::string server, std::string tagList = "Boiler") {
  TDevice d;
  d.Name = std::move(name);
  d.DeviceAddress = address;
  d.OPCServerName = std::move(server);
  d.Prefix = "OPC";
  d.TagListName = std::move(tagList);
  d.Enabled = true;
  return d;
}

// Compares device lists through their settings lines, so any stored field that differs shows in
// the text.
std::vector<std::string> Lines(const TDeviceList& list) {
  std::vector<std::string> lines;
  for (int32_t i = 0; i < list.Count(); ++i) lines.push_back(list.GetDevice(i)->GetSettingsLine());
  return lines;
}

// Reads the driver's list under its guard; With returns whatever the lambda returns.
std::vector<std::string> DriverLines() {
  return driver::DeviceListGuard()->With([](const TDeviceList& list) { return Lines(list); });
}

// Assign copies the device while the guard is held, so the returned value does not refer to the
// list after the guard is released.
TDevice DriverDevice(int32_t index) {
  return driver::DeviceListGuard()->With([index](const TDeviceList& list) {
    TDevice copy;
    copy.Assign(list.GetDevice(index));
    return copy;
  });
}

Globals Read(const driver::TGeneralSettings& s) {
  return {s.LockErrorClass, s.LockLOGFile, s.CommandInterval, s.AutoRunServer, s.CheckServerInterval};
}

// The text a control shows, in the same form that the expectations are written in.
std::string Shown(ui::TControl* control) { return Driver::Shown(control); }

// Waits up to limit for condition.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

class SetupDialog : public ::testing::Test {
 protected:
  // Selects the headless interface, then resets the driver, the kernel stubs and the project
  // folder, and writes the test's description file. Every test therefore starts without an
  // initialised driver.
  void SetUp() override {
    ::setenv("FERROWICK_UI", "headless", 1);
    Driver::Reset();
    Driver::SetModalTimeout(10000);
    dialogtest::ResetKernelDialogs();
    kernel::KernelModel::Instance().Reset();
    kernel::KernelModel::Instance().SetProjectDir(dir_.Path().string());
    drvtest::WriteFile(dir_ / "Ferrowick_V30.edd", kDescription);
  }
  // DoneDeviceDrv releases whatever a test initialised. The registry folder variable is set only
  // by the browser test.
  void TearDown() override {
    driver::DoneDeviceDrv();
    Driver::Reset();
    ::unsetenv("FERROWICK_REGISTRY_DIR");
  }

  std::string IniFile() const { return dir_ / "Ferrowick_V30.ini"; }

  // Writes the settings file and initialises the driver in
  // configuration-only mode from it.
  void Init(const std::vector<TDevice>& devices, const Globals& globals = {}) {
    // Each device is copied through Assign into a fresh object for the list that is saved to the
    // file.
    TDeviceList list;
    for (const TDevice& d : devices) {
      auto* copy = new TDevice();
      copy->Assign(&d);
      list.Add(copy);
    }
    driver::TGeneralSettings settings;
    settings.LockErrorClass = globals.LockErrorClass;
    settings.LockLOGFile = globals.LockLOGFile;
    settings.CommandInterval = globals.CommandInterval;
    settings.AutoRunServer = globals.AutoRunServer;
    settings.CheckServerInterval = globals.CheckServerInterval;
    // The settings are saved under the OPCSRV section, and the driver is then initialised from
    // that file.
    ASSERT_TRUE(list.SaveToIni(IniFile(), "OPCSRV", settings));
    InitDriver();
  }

  // Initialises the driver in configuration-only mode from the settings
  // file as it is.
  void InitDriver() {
    // The record is zero-initialised, so DriverDir stays terminated after memcpy copies only the
    // folder's bytes.
    driver::TDrvInitRecord record{};
    record.ConfigOnly = 1;
    const std::string dir = dir_.Path().string();
    std::memcpy(record.DriverDir, dir.data(), dir.size());
    // A return of 0 is success; ConfigOnly initialises the driver for configuration only.
    ASSERT_EQ(driver::InitDeviceDrv(record), 0);
    ASSERT_TRUE(driver::IsDriverInitialized());
  }

  // DLMSetupDeviceDrv with a user acting on the dialog once it shows.
  int32_t RunSetup(std::function<void(TFerrowickSetupDlg&)> user) {
    int shown = 0;
    // The answer runs inside SetupDeviceDrv, so user acts while the dialog is modal and must close
    // it itself.
    Driver::AnswerNextModal([&](ui::TCustomForm& form) {
      auto* dialog = dynamic_cast<TFerrowickSetupDlg*>(&form);
      ASSERT_NE(dialog, nullptr) << form.Name();
      ++shown;
      handle_ = dialog->Handle();
      user(*dialog);
    });
    const int32_t result = driver::SetupDeviceDrv(kHostWindow);
    EXPECT_EQ(shown, 1);
    return result;
  }

  // Answers the driver's message box that shows next with OK; told gets
  // its text.
  static void AnswerMessageBox(std::string& told) {
    Driver::AnswerNextModal([&told](ui::TCustomForm& box) {
      EXPECT_EQ(box.Name(), "MessageBoxDialog");
      told = Shown(Driver::FindControl("MessageBoxDialog.MessageLabel"));
      Driver::Click(Driver::FindControl("MessageBoxDialog.OkBitBtn"));
    });
  }

  // The dialog's window while it showed.
  driver::HostWindowHandle handle_ = 0;

 private:
  drvtest::TempDir dir_;
};

TEST_F(SetupDialog, OpensOnTheDriversDevicesAndSettings) {
  TDevice pump = MakeDevice("Pump", 7, "Sim.Pump.1", "Mixer");
  pump.Description = "Main pump";
  pump.OPCInterface = 5;  // any non-zero value is the callback
  pump.Prefix = "abc";
  pump.Precision = 3;
  pump.LinkCtrlTagName = "LINK_1";
  pump.ComandCtrlTagName = "CMD_1";
  TDevice boiler = MakeDevice("Boiler", 2, "Sim.Boiler.1");
  boiler.Enabled = false;
  // These general settings are the reverse of Globals' defaults in every boolean and differ in
  // both numbers, so each checkbox and spin edit shows a value it could not show by default.
  Init({pump, boiler}, {true, false, 1500, false, 30});

  EXPECT_EQ(RunSetup([](TFerrowickSetupDlg& d) {
              EXPECT_EQ(d.Caption(), "Драйвер поддержки технологии OPC. Версия 3.0"_cp);
              // The list box shows one device per line, each followed by CR LF.
              EXPECT_EQ(Shown(d.DevicesListBox), "Pump\r\nBoiler\r\n");
              EXPECT_EQ(d.DevicesListBox->ItemIndex(), 0);
              EXPECT_EQ(Shown(d.EDDComboBox), "Mixer");
              EXPECT_EQ(d.EDDComboBox->ItemIndex(), 1) << "the description file's devices in its sorted order";
              const std::vector<std::pair<ui::TControl*, std::string>> pumpShown = {
                  {d.DeviceNameEdit, "Pump"},
                  {d.DescriptionMemo, "Main pump\r\n"},
                  {d.OPCServerNameEdit, "Sim.Pump.1"},
                  {d.InterfaceComboBox, std::string("Функция обратного вызова (IOPCDataCallback)"_cp)},
                  {d.PrefixEdit, "abc"},
                  {d.LogAddressSpinEdit, "7"},
                  {d.PricisionSpinEdit, "3"},
                  {d.DeviceEnabledCheckBox, std::string("[ ] Блокировка устройства"_cp)},
                  {d.VarLinkControlEdit, "LINK_1"},
                  {d.CommandCtrlTagNameEdit, "CMD_1"},
                  {d.LockErrorClassCheckBox, std::string("[x] Запретить запись в журнал"_cp)},
                  {d.LockLOGFileCheckBox, std::string("[ ] Запретить запись в LOG файл"_cp)},
                  {d.CommandIntervalSpinEdit, "1500"},
                  {d.AutoRunServerCheckBox, std::string("[ ] Автоматический запуск сервера"_cp)},
                  {d.CheckServerTimeSpinEdit, "30"},
              };
              for (const auto& [control, text] : pumpShown) EXPECT_EQ(Shown(control), text) << control->Name();

              // Selecting a row loads that device into the editors and moves the combo box to its
              // tag list.
              Driver::SelectItem(d.DevicesListBox, 1);
              EXPECT_EQ(Shown(d.DeviceNameEdit), "Boiler");
              EXPECT_EQ(Shown(d.EDDComboBox), "Boiler");
              EXPECT_EQ(d.InterfaceComboBox->ItemIndex(), 0);
              // The checkbox shows the lock, so a disabled device shows as checked.
              EXPECT_TRUE(d.DeviceEnabledCheckBox->Checked()) << "a locked device";
              // sBitBtn1 closes the dialog without saving, so the setup call returns 0.
              Driver::Click(d.sBitBtn1);
            }),
            0);
}

TEST_F(SetupDialog, BlankServerNameIsRefusedOnApplyAndOnAdd) {
  Init({MakeDevice("Pump", 7, "Sim.Pump.1")});
  const std::vector<std::string> before = DriverLines();

  EXPECT_EQ(RunSetup([](TFerrowickSetupDlg& d) {
              Driver::Fill(d.DeviceNameEdit, "Other");
              // Blanks alone count as no server name.
              Driver::Fill(d.OPCServerNameEdit, "   ");
              // Both Replace and Add are refused, and the list box keeps only the original device.
              Driver::Click(d.ReplaceBitBtn);
              EXPECT_EQ(Shown(d.DevicesListBox), "Pump\r\n");
              Driver::Click(d.AddBitBtn);
              EXPECT_EQ(Shown(d.DevicesListBox), "Pump\r\n");
              Driver::Click(d.OkBitBtn);
            }),
            1);

  // One error box per refused click, two in all, each parented to the dialog's window.
  ASSERT_EQ(Kernel().ErrorBoxes.size(), 2u);
  for (const dialogtest::ErrorBox& box : Kernel().ErrorBoxes) {
    EXPECT_EQ(box.Caption, "Ошибка"_cp);
    EXPECT_EQ(box.Message, "Вы должны определить имя OPC сервера."_cp);
    EXPECT_EQ(box.Flags, 0);
    EXPECT_NE(box.Parent, 0u);
    EXPECT_EQ(box.Parent, handle_) << "the dialog's window is the parent";
  }
  // OK returns 1, but nothing that was refused reached the driver.
  EXPECT_EQ(DriverLines(), before);
}

TEST_F(SetupDialog, CancelAfterApplyAddAndDeleteLeavesEverything) {
  const Globals globals{false, true, 2500, true, 90};
  Init({MakeDevice("A", 1, "Sim.A"), MakeDevice("B", 2, "Sim.B"), MakeDevice("C", 3, "Sim.C")}, globals);
  const std::vector<std::string> before = DriverLines();
  const std::string fileBefore = drvtest::ReadFile(IniFile());

  EXPECT_EQ(RunSetup([](TFerrowickSetupDlg& d) {
              Driver::Fill(d.DeviceNameEdit, "X");
              Driver::Click(d.ReplaceBitBtn);
              Driver::Fill(d.DeviceNameEdit, "New");
              Driver::Click(d.AddBitBtn);
              Driver::SelectItem(d.DevicesListBox, 1);
              Driver::Click(d.DelBitBtn);
              // A became X, New was added, and B was deleted.
              EXPECT_EQ(Shown(d.DevicesListBox), "X\r\nC\r\nNew\r\n");
              // Tab 1 holds the general settings.
              Driver::SelectTab(d.PageControl, 1);
              Driver::Click(d.LockErrorClassCheckBox);
              Driver::Click(d.AutoRunServerCheckBox);
              Driver::Fill(d.CommandIntervalSpinEdit, "100");
              Driver::Click(d.sBitBtn1);
            }),
            0);

  // After Cancel, the driver's list, its general settings and the file are byte for byte as
  // before.
  EXPECT_EQ(DriverLines(), before);
  EXPECT_EQ(Read(driver::GeneralSettings()), globals);
  EXPECT_EQ(drvtest::ReadFile(IniFile()), fileBefore);
}

TEST_F(SetupDialog, OkRightAfterOpeningKeepsListAndSettingsAndWritesTheFile) {
  const Globals globals{true, true, 4000, false, 120};
  TDevice described = MakeDevice("Pump", 7, "Sim.Pump.1");
  // The '=' checks that a description containing the key separator survives the settings line.
  described.Description = "a=b";
  Init({described, MakeDevice("Boiler", 2, "Sim.Boiler.1")}, globals);
  const std::vector<std::string> before = DriverLines();
  // With the file removed, its presence afterwards shows that OK wrote it.
  fs::remove(IniFile());

  EXPECT_EQ(RunSetup([](TFerrowickSetupDlg& d) { Driver::Click(d.OkBitBtn); }), 1);

  EXPECT_EQ(DriverLines(), before);
  EXPECT_EQ(Read(driver::GeneralSettings()), globals);
  TDeviceList written;
  driver::TGeneralSettings settings;
  ASSERT_TRUE(written.LoadFromIni(IniFile(), "OPCSRV", settings));
  EXPECT_EQ(Lines(written), before);
  EXPECT_EQ(Read(settings), globals);
}

// A section that did not load is named when the dialog opens; Cancel
// leaves the file, OK keeps it as it was beside it (never over an earlier
// copy) before the section is replaced.
TEST_F(SetupDialog, ASectionThatDidNotLoadIsToldAndKeptBesideTheFileOnOk) {
  const std::string line = MakeDevice("A", 1, "Sim.A").GetSettingsLine();
  // For each case: the file's text, the name the message must quote, and the backup name expected.
  // Each case's OK leaves its backup behind, so the next case finds the earlier names taken and
  // gets the next number: .bak, then .bak1, .bak2 and .bak3.
  const struct {
    std::string file, named, copy;
  } cases[] = {
      {"[OPCSRV]\r\nDevice_Count=2\r\nDevice_0=" + line + "\r\nDevice_1=Name=B" + kEsc + "Enabled=yes\r\n",
       "Device_1", IniFile() + ".bak"},
      {"[Other]\r\nKeep=1\r\n[OPCSRV]\r\nCommand Interval=100\r\n", "Device_Count", IniFile() + ".bak1"},
      // A count that is no number, and a line beyond the count.
      {"[OPCSRV]\r\nDevice_Count=2 ; boiler and mixer\r\nDevice_0=" + line + "\r\nDevice_1=" + line + "\r\n",
       "Device_Count", IniFile() + ".bak2"},
      {"[OPCSRV]\r\nDevice_Count=1\r\nDevice_0=" + line + "\r\nDevice_1=" + line + "\r\n", "Device_1",
       IniFile() + ".bak3"},
  };
  for (const auto& c : cases) {
    // Each case initialises the driver afresh from its own file.
    driver::DoneDeviceDrv();
    drvtest::WriteFile(IniFile(), c.file);
    InitDriver();
    std::string told;
    AnswerMessageBox(told);
    // Cancel first: the message already names the section and the copy, but the file is left
    // unchanged and no copy is made.
    EXPECT_EQ(RunSetup([](TFerrowickSetupDlg& d) { Driver::Click(d.sBitBtn1); }), 0);
    EXPECT_NE(told.find("\"" + c.named + "\""), std::string::npos) << told;
    EXPECT_NE(told.find("\"" + c.copy + "\""), std::string::npos) << told;
    EXPECT_EQ(drvtest::ReadFile(IniFile()), c.file);
    EXPECT_FALSE(fs::exists(c.copy));

    AnswerMessageBox(told);
    // OK keeps the old file under the copy name and writes a section that loads again.
    EXPECT_EQ(RunSetup([](TFerrowickSetupDlg& d) { Driver::Click(d.OkBitBtn); }), 1);
    EXPECT_EQ(drvtest::ReadFile(c.copy), c.file);
    TDeviceList written;
    driver::TGeneralSettings read;
    EXPECT_TRUE(written.LoadFromIni(IniFile(), "OPCSRV", read)) << "the section replaced";
  }
}

// A file may hold values outside the spin edits' limits: shown within them,
// they are stored as read while the user leaves them; a changed value is
// held to the limits.
TEST_F(SetupDialog, ValuesTheUserLeftAreStoredAsRead) {
  // Address 0 lies below the spin edit's minimum and 70000 above its maximum. The command and
  // check intervals are outside their spin edits' limits too, as the limits test shows.
  Init({MakeDevice("Low", 0, "Sim.A"), MakeDevice("High", 70000, "Sim.B"), MakeDevice("Typed", 5, "Sim.C")},
       {false, false, 100000, true, 7200});

  EXPECT_EQ(RunSetup([](TFerrowickSetupDlg& d) {
              // Address 0 is shown as the minimum, 1, but Replace stores the 0 that was read,
              // because the user did not change it.
              EXPECT_EQ(Shown(d.LogAddressSpinEdit), "1");
              Driver::Click(d.ReplaceBitBtn);
              Driver::SelectItem(d.DevicesListBox, 1);
              Driver::Click(d.ReplaceBitBtn);
              Driver::SelectItem(d.DevicesListBox, 2);
              // Only this typed value is held to the limit: 70000 becomes 65535.
              Driver::Fill(d.LogAddressSpinEdit, "70000");
              Driver::Click(d.ReplaceBitBtn);
              Driver::Click(d.OkBitBtn);
            }),
            1);

  EXPECT_EQ((std::array{DriverDevice(0).DeviceAddress, DriverDevice(1).DeviceAddress, DriverDevice(2).DeviceAddress}),
            (std::array{0, 70000, 65535}));
  // The general settings tab was never touched, so the values read are kept.
  EXPECT_EQ(Read(driver::GeneralSettings()), (Globals{false, false, 100000, true, 7200}));
}

// The reader refuses a file above its bound: OK refuses settings that would
// make one, says so, and leaves the dialog open; the file stays as it was.
TEST_F(SetupDialog, SettingsTooLargeForTheFileAreRefusedOnOk) {
  Init({MakeDevice("Pump", 7, "Sim.Pump.1")});
  std::string before = drvtest::ReadFile(IniFile()) + "[Other]\r\nBig=";
  // This pads the file to MaxIniFileSize - 500 + 2 bytes. The 1000-character description set below
  // then pushes the rewritten file past the bound.
  before += std::string(platform::os::MaxIniFileSize - 500 - before.size(), 'x') + "\r\n";
  drvtest::WriteFile(IniFile(), before);
  const std::vector<std::string> lines = DriverLines();

  std::string told;
  EXPECT_EQ(RunSetup([&told](TFerrowickSetupDlg& d) {
              d.DescriptionMemo->SetMemoText(std::string(1000, 'x'));
              Driver::Click(d.ReplaceBitBtn);
              // Queued before OK, since the refusal shows a message box modally.
              AnswerMessageBox(told);
              Driver::Click(d.OkBitBtn);
              // ModalResult stays mrNone, so the dialog is still open and Cancel can close it.
              EXPECT_EQ(d.ModalResult(), ui::mrNone);
              Driver::Click(d.sBitBtn1);
            }),
            0);
  EXPECT_NE(told.find("16 МБ"_cp), std::string::npos) << told;
  // The refused save leaves both the file and the driver's list unchanged.
  EXPECT_EQ(drvtest::ReadFile(IniFile()), before);
  EXPECT_EQ(DriverLines(), lines);
}

TEST_F(SetupDialog, DeleteMovesTheSelectionAndAddTakesTheEditors) {
  Init({MakeDevice("A", 1, "Sim.A"), MakeDevice("B", 2, "Sim.B"), MakeDevice("C", 3, "Sim.C")});
  const std::string lineOfA = DriverLines()[0];

  EXPECT_EQ(RunSetup([](TFerrowickSetupDlg& d) {
              Driver::SelectItem(d.DevicesListBox, 2);
              Driver::Click(d.DelBitBtn);
              EXPECT_EQ(Shown(d.DevicesListBox), "A\r\nB\r\n");
              // Deleting the last row selects the new last row.
              EXPECT_EQ(d.DevicesListBox->ItemIndex(), 1) << "the new last line";
              EXPECT_EQ(Shown(d.DeviceNameEdit), "B");
              Driver::SelectItem(d.DevicesListBox, 0);
              Driver::Click(d.DelBitBtn);
              // Deleting row 0 selects the row that moved into its place.
              EXPECT_EQ(d.DevicesListBox->ItemIndex(), 0) << "the line at the same place";
              EXPECT_EQ(Shown(d.DeviceNameEdit), "B");
              Driver::Click(d.DelBitBtn);
              EXPECT_EQ(Shown(d.DevicesListBox), "");
              // Deleting the only row leaves no selection and disables the list box.
              EXPECT_EQ(d.DevicesListBox->ItemIndex(), -1);
              EXPECT_FALSE(d.DevicesListBox->Enabled());
              EXPECT_EQ(Shown(d.DeviceNameEdit), "B") << "the editors keep what they showed";
              // The editors still hold B's prefix, tag list and other fields, which equal A's.
              // After refilling the name, server and address, the added device's settings line
              // matches A's original.
              Driver::Fill(d.DeviceNameEdit, "A");
              Driver::Fill(d.OPCServerNameEdit, "Sim.A");
              Driver::Fill(d.LogAddressSpinEdit, "1");
              Driver::Click(d.AddBitBtn);
              EXPECT_EQ(Shown(d.DevicesListBox), "A\r\n");
              EXPECT_EQ(d.DevicesListBox->ItemIndex(), 0);
              EXPECT_TRUE(d.DevicesListBox->Enabled());
              Driver::Click(d.OkBitBtn);
            }),
            1);

  EXPECT_EQ(DriverLines(), std::vector<std::string>{lineOfA});
}

TEST_F(SetupDialog, OkWithoutApplyKeepsTheDeviceAndTakesTheGlobals) {
  Init({MakeDevice("Pump", 7, "Sim.Pump.1")}, {false, false, 3000, true, 60});
  const std::vector<std::string> before = DriverLines();

  EXPECT_EQ(RunSetup([](TFerrowickSetupDlg& d) {
              // Edits to the device without Replace are dropped on OK.
              Driver::Fill(d.DeviceNameEdit, "Changed");
              Driver::Fill(d.LogAddressSpinEdit, "99");
              Driver::SelectTab(d.PageControl, 1);
              // Changes on the general tab are taken on OK: AutoRunServer goes from true to false
              // and LockLOGFile from false to true.
              Driver::Click(d.AutoRunServerCheckBox);
              Driver::Click(d.LockLOGFileCheckBox);
              Driver::Click(d.OkBitBtn);
            }),
            1);

  EXPECT_EQ(DriverLines(), before);
  EXPECT_EQ(Read(driver::GeneralSettings()), (Globals{false, true, 3000, false, 60}));
}

// Pasted text can bring line breaks and ESC into any editor; the settings
// line cannot hold them. Each break becomes one blank, ESC goes, and only
// then is a text trimmed, so the file is written and reads back the same.
TEST_F(SetupDialog, LineBreaksAndEscNeverReachTheSettings) {
  Init({MakeDevice("Pump", 7, "Sim.Pump.1")});

  EXPECT_EQ(RunSetup([](TFerrowickSetupDlg& d) {
              // The name ends as "Pump ". ESC is removed, the line break becomes a blank, and the
              // name keeps that blank, while the server name and tag names are trimmed.
              d.DeviceNameEdit->SetText("Pu" + kEsc + "mp\n");
              // Each of CR LF, LF and CR becomes one blank, which gives "one two three four".
              d.DescriptionMemo->SetMemoText("one\r\ntwo\nthree\rfour" + kEsc);
              // " Sim.Pump.1 " after the replacements, and then trimmed to "Sim.Pump.1".
              d.OPCServerNameEdit->SetText(" Sim" + kEsc + ".Pump.1\r\n");
              d.PrefixEdit->SetText("P\r\nQ");
              d.VarLinkControlEdit->SetText("LINK" + kEsc + "_1");
              d.CommandCtrlTagNameEdit->SetText("\rCMD_1\n");
              Driver::Click(d.ReplaceBitBtn);
              Driver::Click(d.OkBitBtn);
            }),
            1);

  const TDevice device = DriverDevice(0);
  EXPECT_EQ(device.Name, "Pump ");
  EXPECT_EQ(device.Description, "one two three four");
  EXPECT_EQ(device.OPCServerName, "Sim.Pump.1");
  EXPECT_EQ(device.Prefix, "P Q");
  EXPECT_EQ(device.LinkCtrlTagName, "LINK_1");
  EXPECT_EQ(device.ComandCtrlTagName, "CMD_1");
  TDeviceList written;
  driver::TGeneralSettings settings;
  ASSERT_TRUE(written.LoadFromIni(IniFile(), "OPCSRV", settings));
  // The file written on OK reads back to the same lines that the driver holds.
  EXPECT_EQ(Lines(written), DriverLines());
}

TEST_F(SetupDialog, SpinEditsKeepTheirLimitsAlsoOnEnter) {
  Init({MakeDevice("Pump", 7, "Sim.Pump.1")});

  EXPECT_EQ(RunSetup([](TFerrowickSetupDlg& d) {
              // The address is held to 1..65535 and the precision to 0..8. A lone sign is no
              // number and falls back to the minimum.
              const std::vector<std::tuple<ui::TSpinEdit*, std::string, std::string>> left = {
                  {d.LogAddressSpinEdit, "0", "1"},       {d.LogAddressSpinEdit, "70000", "65535"},
                  {d.PricisionSpinEdit, "12", "8"},       {d.PricisionSpinEdit, "-3", "0"},
                  {d.LogAddressSpinEdit, "-", "1"},       {d.PricisionSpinEdit, "+", "0"},
              };
              for (const auto& [spin, typed, shown] : left) {
                Driver::Fill(spin, typed);
                // Tab leaves the spin edit, which is when the value is held to its limits.
                Driver::PressKey(ui::VK_TAB);
                EXPECT_EQ(Shown(spin), shown) << spin->Name() << " left with " << typed;
              }
              // Out of range when applied and on Enter.
              Driver::Fill(d.LogAddressSpinEdit, "-");
              Driver::Fill(d.PricisionSpinEdit, "9");
              Driver::Click(d.ReplaceBitBtn);
              Driver::SelectTab(d.PageControl, 1);
              Driver::Fill(d.CheckServerTimeSpinEdit, "99999");
              Driver::Fill(d.CommandIntervalSpinEdit, "0");
              // Enter acts as OK, so the call returns 1. The interval 0 is stored as 1, and 99999
              // is stored as 3600.
              Driver::PressKey(ui::VK_RETURN);
            }),
            1);

  EXPECT_EQ(DriverDevice(0).DeviceAddress, 1);
  EXPECT_EQ(DriverDevice(0).Precision, 8);
  EXPECT_EQ(driver::GeneralSettings().CommandInterval, 1);
  EXPECT_EQ(driver::GeneralSettings().CheckServerInterval, 3600);
}

TEST_F(SetupDialog, TagListNamesMatchTheDescriptionFileExactly) {
  Init({MakeDevice("A", 1, "Sim.A", "Nope"), MakeDevice("B", 2, "Sim.B", "mixer"), MakeDevice("C", 3, "Sim.C", "Mixer")});

  EXPECT_EQ(RunSetup([](TFerrowickSetupDlg& d) {
              // "Nope" is not in the description file, so nothing is selected. Replace then stores
              // an empty tag list name.
              EXPECT_EQ(d.EDDComboBox->ItemIndex(), -1);
              EXPECT_EQ(Shown(d.EDDComboBox), "");
              Driver::Click(d.ReplaceBitBtn);
              Driver::SelectItem(d.DevicesListBox, 1);
              // "mixer" does not match "Mixer". This device is never replaced, so it keeps "mixer"
              // as read.
              EXPECT_EQ(d.EDDComboBox->ItemIndex(), -1) << "case counts";
              Driver::SelectItem(d.DevicesListBox, 2);
              EXPECT_EQ(Shown(d.EDDComboBox), "Mixer");
              // Item 0 is Boiler, because the combo box lists the description file's devices
              // sorted.
              Driver::SelectItem(d.EDDComboBox, 0);
              Driver::Click(d.ReplaceBitBtn);
              Driver::Click(d.OkBitBtn);
            }),
            1);

  EXPECT_EQ(DriverDevice(0).TagListName, "");
  EXPECT_EQ(DriverDevice(1).TagListName, "mixer");
  EXPECT_EQ(DriverDevice(2).TagListName, "Boiler");
}

TEST_F(SetupDialog, NavigatorPicksControlTags) {
  TDevice pump = MakeDevice("Pump", 7, "Sim.Pump.1");
  pump.LinkCtrlTagName = "LINK_1";
  Init({pump});
  // Answered in order: a new tag, a cancelled navigator, and a tag whose text holds line breaks
  // and ESC.
  Kernel().NavigatorAnswers = {"NEW_LINK", std::nullopt, "CMD\r\nX" + kEsc + "Y\nZ"};

  EXPECT_EQ(RunSetup([](TFerrowickSetupDlg& d) {
              Driver::SelectTab(d.SettingPageControl, 1);
              // The navigator receives the current text trimmed, "LINK_2", as the first recorded
              // call shows.
              Driver::Fill(d.VarLinkControlEdit, "  LINK_2  ");
              Driver::Click(d.VarSelectButton);
              EXPECT_EQ(Shown(d.VarLinkControlEdit), "NEW_LINK");
              Driver::Click(d.VarSelectButton);
              EXPECT_EQ(Shown(d.VarLinkControlEdit), "NEW_LINK") << "a cancelled navigator changes nothing";
              // 300 characters are passed to the navigator cut to 255.
              Driver::Fill(d.CommandCtrlTagNameEdit, std::string(300, 'a'));
              Driver::Click(d.Run_Action_Tag_Name_Button);
              // The editor shows the answer as given; only storing removes the breaks and ESC.
              EXPECT_EQ(Shown(d.CommandCtrlTagNameEdit), "CMD\r\nX" + kEsc + "Y\nZ");
              Driver::Click(d.ReplaceBitBtn);
              // A kernel that fills the whole buffer without a terminator.
              Kernel().UnterminatedAnswer = 'z';
              Driver::Click(d.VarSelectButton);
              // The shown text is cut to 255 characters.
              EXPECT_EQ(Shown(d.VarLinkControlEdit), std::string(255, 'z'));
              Driver::Click(d.OkBitBtn);
            }),
            1);

  ASSERT_EQ(Kernel().NavigatorCalls.size(), 4u);
  const std::vector<std::string> current = {"LINK_2", "NEW_LINK", std::string(255, 'a'), "NEW_LINK"};
  for (std::size_t i = 0; i < current.size(); ++i) {
    EXPECT_EQ(Kernel().NavigatorCalls[i].Current, current[i]) << i;
    EXPECT_EQ(Kernel().NavigatorCalls[i].Parent, handle_) << i;
  }
  // Stored without line breaks (one blank each) and without ESC.
  EXPECT_EQ(DriverDevice(0).LinkCtrlTagName, "NEW_LINK");
  EXPECT_EQ(DriverDevice(0).ComandCtrlTagName, "CMD XY Z");
}

// The driver thread reads the list every cycle; a reader like it runs all
// the while the dialog copies the list (clean under the thread and address
// sanitizers). Then it holds the guard while OK is pressed: OK must wait for
// it, so the reader still sees the three devices, and OK returns only after
// the reader let go.
TEST_F(SetupDialog, TheListIsCopiedAndReplacedUnderItsGuard) {
  Init({MakeDevice("A", 1, "Sim.A"), MakeDevice("B", 2, "Sim.B"), MakeDevice("C", 3, "Sim.C")});
  // stop ends the reader, hold asks it to keep the guard on its next read, holding reports that it
  // does, and okDone is set once the OK click returns.
  std::atomic<bool> stop{false}, hold{false}, holding{false}, okDone{false};
  std::atomic<int> reads{0};
  int32_t countWhileHeld = -1;
  bool okDoneWhileHeld = true;
  std::thread reader([&] {
    while (!stop) {
      driver::DeviceListGuard()->With([&](const TDeviceList& list) {
        std::size_t length = 0;
        for (int32_t i = 0; i < list.Count(); ++i) length += list.GetDevice(i)->GetSettingsLine().size();
        // exchange clears hold, so only one read ever keeps the guard.
        if (!hold.exchange(false)) return length;
        holding = true;
        // Time enough for an OK that does not wait to be done.
        okDoneWhileHeld = Eventually([&] { return okDone.load(); }, std::chrono::milliseconds(500));
        // Delete in the dialog does not touch the driver's list, so three devices are seen while
        // OK waits.
        countWhileHeld = list.Count();
        return length;
      });
      ++reads;
    }
  });

  EXPECT_EQ(RunSetup([&](TFerrowickSetupDlg& d) {
              Driver::Click(d.DelBitBtn);
              // At least ten reads have run while the dialog was open and had copied the list.
              EXPECT_TRUE(Eventually([&] { return reads >= 10; }));
              hold = true;
              EXPECT_TRUE(Eventually([&] { return holding.load(); }));
              Driver::Click(d.OkBitBtn);
              okDone = true;
            }),
            1);
  // Reads continue on the replaced list after the dialog has closed.
  const int before = reads;
  EXPECT_TRUE(Eventually([&] { return reads >= before + 10; }));
  stop = true;
  reader.join();
  EXPECT_FALSE(okDoneWhileHeld);
  EXPECT_EQ(countWhileHeld, 3);
  // OK replaced the list once the reader let go, leaving two devices.
  EXPECT_EQ(DriverLines().size(), 2u);
}

// "..." opens the server browser as a nested modal form; its choice
// replaces the server name, its Cancel leaves it.
TEST_F(SetupDialog, TheBrowserOpensNestedAndItsChoiceReplacesTheServerName) {
  // A folder beside the settings file, so the registered servers belong to this test's temporary
  // folder. TearDown unsets the variable.
  const std::string registry = IniFile() + ".registry";
  ::setenv("FERROWICK_REGISTRY_DIR", registry.c_str(), 1);
  dialogstest::AddProgId(dialogstest::kLocal, "Sim.Boiler.1", dialogstest::ClassId(1), "Boiler", "Sim");
  dialogstest::AddProgId(dialogstest::kLocal, "Sim.Mixer.1", dialogstest::ClassId(2), "Mixer", "Sim");
  Init({MakeDevice("Pump", 7, "Old.Server.1")});

  std::string listed;
  EXPECT_EQ(RunSetup([&](TFerrowickSetupDlg& d) {
              Driver::AnswerNextModal([&](ui::TCustomForm& browser) {
                EXPECT_EQ(browser.Name(), "OPCServerBrowser");
                ui::TControl* list = Driver::FindControl("OPCServerBrowser.OPCServersListBox");
                listed = Shown(list);
                // Item 1 is Sim.Mixer.1, the second server listed.
                Driver::SelectItem(list, 1);
                Driver::Click(Driver::FindControl("OPCServerBrowser.OkBitBtn"));
              });
              Driver::Click(d.OPCServerBrouserButton);
              EXPECT_EQ(Shown(d.OPCServerNameEdit), "Sim.Mixer.1");
              Driver::AnswerNextModal([](ui::TCustomForm& browser) {
                Driver::Click(Driver::FindControl("OPCServerBrowser.CancelBitBtn"));
                EXPECT_EQ(browser.ModalResult(), ui::mrCancel);
              });
              Driver::Click(d.OPCServerBrouserButton);
              // The browser's Cancel leaves the server name as it was.
              EXPECT_EQ(Shown(d.OPCServerNameEdit), "Sim.Mixer.1");
              Driver::Click(d.ReplaceBitBtn);
              Driver::Click(d.OkBitBtn);
            }),
            1);

  EXPECT_EQ(listed, "Sim.Boiler.1\r\nSim.Mixer.1\r\n");
  EXPECT_EQ(DriverDevice(0).OPCServerName, "Sim.Mixer.1");
  // Both queued browser answers were consumed, so the browser opened once per click.
  EXPECT_EQ(Driver::PendingModalAnswers(), 0u);
}

TEST_F(SetupDialog, OnlyAnInitialisedDriverOpensTheDialog) {
  // Without Init, the driver is not initialised, so the call returns 0 and the queued answer stays
  // unused.
  Driver::AnswerNextModal([](ui::TCustomForm& form) { form.SetModalResult(ui::mrOk); });
  EXPECT_EQ(driver::SetupDeviceDrv(kHostWindow), 0);
  EXPECT_EQ(Driver::PendingModalAnswers(), 1u) << "no dialog showed";
}

TEST_F(SetupDialog, AFailedWriteIsLoggedAndTheSetupStillConfirmed) {
  Init({MakeDevice("Pump", 7, "Sim.Pump.1")});
  fs::remove(IniFile());
  // A folder at the file's name makes the file unreadable on open and unwritable on OK.
  fs::create_directory(IniFile());

  std::string told;
  AnswerMessageBox(told);
  // OK still confirms the setup with 1, and the failed write is logged once.
  EXPECT_EQ(RunSetup([](TFerrowickSetupDlg& d) { Driver::Click(d.OkBitBtn); }), 1);
  EXPECT_NE(told.find("не прочитан: файл недоступен для чтения"_cp), std::string::npos) << told;
  EXPECT_EQ(drvtest::CountLog(1, "Ошибка записи файла конфигурации."_cp), 1);
}

// A file the reader refuses is named by its cause, by initialisation's log
// entry and when the dialog opens, and is left as it was.
TEST_F(SetupDialog, ARefusedFileIsNamedByItsCause) {
  // The length is given explicitly so the embedded NUL bytes stay in the string.
  const std::string utf16("\xFF\xFE[\0O\0P\0C\0S\0R\0V\0]\0\r\0\n\0", 20);
  const struct {
    std::string cause;
    std::function<void()> make;
  } cases[] = {
      {"размер файла превышает 16 МБ",
       [this] {
         drvtest::WriteFile(IniFile(), "[OPCSRV]\r\nDevice_Count=0\r\n");
         // One byte over the reader's bound.
         fs::resize_file(IniFile(), platform::os::MaxIniFileSize + 1);
       }},
      {"файл в кодировке UTF-16, которую драйвер не читает",
       [&] { drvtest::WriteFile(IniFile(), utf16); }},
  };
  for (const auto& c : cases) {
    driver::DoneDeviceDrv();
    c.make();
    const std::string before = drvtest::ReadFile(IniFile());
    InitDriver();
    // The causes are written in UTF-8 source and converted, so they compare with the log and
    // message text.
    const std::string cause = platform::os::Utf8ToCp1251(c.cause);
    // Initialisation logs that the file was not read, naming the cause, and never logs it as not
    // found.
    EXPECT_EQ(drvtest::CountLog(0, std::string("Конфигурационный файл не прочитан: "_cp) + cause + "."), 1) << c.cause;
    EXPECT_EQ(drvtest::CountLog(0, "Конфигурационный файл не найден."_cp), 0) << c.cause;
    std::string told;
    AnswerMessageBox(told);
    EXPECT_EQ(RunSetup([](TFerrowickSetupDlg& d) { Driver::Click(d.OkBitBtn); }), 1);
    EXPECT_NE(told.find(cause), std::string::npos) << told;
    // Even after OK the refused file is left as it was.
    EXPECT_EQ(drvtest::ReadFile(IniFile()), before);
    fs::remove(IniFile());
  }
}

// With every copy name taken the dialog says that no copy can be kept and
// that OK will not save; a file whose LF line ends would grow past the
// reader's bound is refused for that cause.
TEST_F(SetupDialog, MessagesNameWhatReallyHappens) {
  drvtest::WriteFile(IniFile(), "[OPCSRV]\r\nDevice_Count=x\r\n");
  // .bak and .bak1 through .bak99 all exist, so no copy name is free.
  drvtest::WriteFile(IniFile() + ".bak", "");
  for (int n = 1; n < 100; ++n) drvtest::WriteFile(IniFile() + ".bak" + std::to_string(n), "");
  InitDriver();
  std::string opened, onOk;
  AnswerMessageBox(opened);
  EXPECT_EQ(RunSetup([&onOk](TFerrowickSetupDlg& d) {
              AnswerMessageBox(onOk);
              Driver::Click(d.OkBitBtn);
              // OK is refused and the dialog stays open.
              EXPECT_EQ(d.ModalResult(), ui::mrNone);
              Driver::Click(d.sBitBtn1);
            }),
            0);
  for (const std::string& told : {opened, onOk}) {
    // Neither message quotes an empty name, and both name .bak99 as already taken.
    EXPECT_EQ(told.find("\"\""), std::string::npos) << told;
    EXPECT_NE(told.find(IniFile() + std::string(".bak99\" уже существуют"_cp)), std::string::npos) << told;
  }
  EXPECT_NE(opened.find("При нажатии \"Да\" настройки не будут сохранены."_cp), std::string::npos) << opened;
  EXPECT_EQ(drvtest::ReadFile(IniFile()), "[OPCSRV]\r\nDevice_Count=x\r\n");

  driver::DoneDeviceDrv();
  std::string lf = "[OPCSRV]\nDevice_Count=0\n[Other]\n";
  while (lf.size() + 1000 < platform::os::MaxIniFileSize - 1000) lf += ";" + std::string(998, 'c') + "\n";
  drvtest::WriteFile(IniFile(), lf);
  InitDriver();
  std::string told;
  EXPECT_EQ(RunSetup([&told](TFerrowickSetupDlg& d) {
              AnswerMessageBox(told);
              // OK is refused and Cancel then closes the dialog, so the call returns 0 and the
              // file keeps its LF ends.
              Driver::Click(d.OkBitBtn);
              Driver::Click(d.sBitBtn1);
            }),
            0);
  EXPECT_NE(told.find("окончание CR LF"_cp), std::string::npos) << told;
  // The message names the line ends as the cause, not the device texts.
  EXPECT_EQ(told.find("тексты устройств"_cp), std::string::npos) << told;
  EXPECT_EQ(drvtest::ReadFile(IniFile()), lf);
}

// While the dialog lives every hint is a skinned ellipse in the dialog's
// look; once it is gone the application is back to its plain hint window.
TEST_F(SetupDialog, HintsAreEllipsesWhileTheDialogLives) {
  Init({MakeDevice("Pump", 7, "Sim.Pump.1")});
  ui::TApplication& app = ui::Application();
  EXPECT_EQ(RunSetup([&](TFerrowickSetupDlg& d) {
              // While the dialog lives, its own hint manager is the active one.
              const skin::TsHintManager& m = *d.sHintManager1;
              EXPECT_EQ(skin::ActiveHintManager(), &m);
              EXPECT_EQ(m.Style(), skin::TsHintStyle::hsEllipse);
              EXPECT_EQ(m.PreDefinitions(), skin::TsHintsPredefinitions::shCustom);
              EXPECT_EQ((std::array{m.Blur, m.ExOffset, m.MarginH, m.MarginV, m.MaxWidth, m.BevelWidth, m.PauseHide}),
                        (std::array{0, 26, 6, 12, 200, 1, 5000}));
              EXPECT_EQ(m.sStyle().Painting().Color(), 12778748);
              EXPECT_EQ(m.sStyle().Shadow().Offset(), 16);
              ui::TBitmap before;
              ASSERT_TRUE(ui::Backend().CaptureScreen(before));
              Driver::MoveTo(d.OPCServerNameEdit);  // the mouse rests there until the hint shows
              const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
              // Pumps messages until the hint window exists and is visible, or until 5 seconds
              // pass. One more pump lets it paint before the screen is captured.
              while ((app.HintWindow() == nullptr || !app.HintWindow()->Visible()) &&
                     std::chrono::steady_clock::now() < deadline)
                Driver::Pump();
              Driver::Pump();
              auto* w = dynamic_cast<skin::TsEllipseHintWindow*>(app.HintWindow());
              ASSERT_NE(w, nullptr);
              EXPECT_TRUE(w->Visible());
              EXPECT_EQ(w->Caption(), "Физический OPC сервер, обслуживаемый драйвером."_cp);
              EXPECT_EQ(app.HintHidePause, 5000);
              ui::TBitmap after;
              ASSERT_TRUE(ui::Backend().CaptureScreen(after));
              // 16 and 26 are the shadow offset and ExOffset checked above, so the probes look
              // where the shadow and body are drawn.
              const hinttest::TEllipseProbes probes = hinttest::ProbeEllipse(before, after, *w, 16, 26);
              EXPECT_EQ(probes.Body, ui::RGB(252, 252, 194));
              EXPECT_EQ(probes.Outline, ui::clBlack);
              EXPECT_TRUE(hinttest::Darker(probes.Shadow, probes.ShadowScreen));
              // Nothing outside the ellipse and its shadow changed on screen.
              EXPECT_TRUE(probes.OutsideUnchanged);
              Driver::Click(d.sBitBtn1);
            }),
            0);
  // After the dialog is gone, no hint manager is active, and the application has no custom hint
  // window class and no hint window.
  EXPECT_EQ(skin::ActiveHintManager(), nullptr);
  EXPECT_FALSE(app.HintWindowClass());
  EXPECT_EQ(app.HintWindow(), nullptr);
}

}  // namespace
