// The driver's dialogs at a real display, used by a person through XTest:
// the forms they open from a click answer, and give the dialog below back.

#include <cstring>
#include <functional>
#include <string>

#include "driver/DriverModule.h"
#include "driver_dialogs/DrvInstall.h"
#include "driver_dialogs/Ferrowick_Setup.h"
#include "driver_dialogs/MessageBoxes.h"
#include "driver_dialogs/OPCServerList.h"
#include "peers/kernel/KernelModel.h"
#include "platform/os/IniFile.h"
#include "platform/os/Text.h"
#include "platform/ui/SaveDialogForm.h"
#include "tests/driver/DriverTestSupport.h"
#include "tests/driver_dialogs/DialogRegistry.h"
#include "tests/platform/ui/desk/Person.h"

// Xlib last: its macros clash with names above.
#include <X11/keysym.h>

namespace {

namespace ui = platform::ui;
using namespace platform::os::literals;

ui::TPoint Middle(const ui::TControl* control, const ui::TCustomForm& form) {
  const ui::TPoint screen = control->ClientToScreen({control->Width() / 2, control->Height() / 2});
  const ui::TPoint origin = form.ClientOrigin();
  return {screen.X - origin.X, screen.Y - origin.Y};
}

class DialogsDesk : public desk::Desk {
 protected:
  void TearDown() override {
    driver::DoneDeviceDrv();
    ::unsetenv("FERROWICK_REGISTRY_DIR");
    desk::Desk::TearDown();
  }
  // The driver in configuration-only mode over a settings file with one
  // device, and a registry holding one OPC server.
  void InitDriver() {
    const std::string registry = dir_ / "registry";
    ::setenv("FERROWICK_REGISTRY_DIR", registry.c_str(), 1);
    dialogstest::AddProgId(dialogstest::kLocal, "Sim.Boiler.1", dialogstest::ClassId(1), "Boiler", "Sim");
    kernel::KernelModel::Instance().Reset();
    kernel::KernelModel::Instance().SetProjectDir(dir_.Path().string());
    drvtest::WriteFile(dir_ / "Ferrowick_V30.edd",
                       "<OPC_Description>\r\n <device name=\"Boiler\"><tagstlist>"
                       "<opctag name=\"B.Level\" type=\"float\" proc=\"value\" hvaddress=\"1\"/></tagstlist>"
                       "</device>\r\n</OPC_Description>\r\n");
    drvtest::WriteFile(dir_ / "Ferrowick_V30.ini", "[OPCSRV]\r\nDevice_Count=0\r\n");
    driver::TDrvInitRecord record{};
    record.ConfigOnly = 1;
    const std::string dir = dir_.Path().string();
    std::memcpy(record.DriverDir, dir.data(), dir.size());
    ASSERT_EQ(driver::InitDeviceDrv(record), 0);
  }

  drvtest::TempDir dir_;
};

// Every form a driver dialog opens from a click: opened so, closed by its
// button or by Esc, and then the dialog below takes a click on its own
// closing button; a message box over a save dialog's owner too.
TEST_F(DialogsDesk, NestedFormsAnswerAndGiveTheDialogBack) {
  InitDriver();
  if (HasFatalFailure()) return;
  ui::TPoint browse{}, setupOk{}, setupCancel{}, browserCancel{}, saveLog{}, installClose{}, saveCancel{}, boxOk{};
  {
    ui::TComponentPtr<driver_dialogs::TFerrowickSetupDlg> setup(ui::Create<driver_dialogs::TFerrowickSetupDlg>(nullptr));
    browse = Middle(setup->OPCServerBrouserButton, *setup);
    setupOk = Middle(setup->OkBitBtn, *setup);
    setupCancel = Middle(setup->sBitBtn1, *setup);
    ui::TComponentPtr<driver_dialogs::TMessageBoxDialog> box(ui::Create<driver_dialogs::TMessageBoxDialog>(nullptr));
    box->Prepare("", "", false, false);
    boxOk = Middle(box->OkBitBtn, *box);
    ui::TComponentPtr<driver_dialogs::TOPCServerBrowser> browser(ui::Create<driver_dialogs::TOPCServerBrowser>(nullptr));
    browserCancel = Middle(browser->CancelBitBtn, *browser);
    ui::TComponentPtr<driver_dialogs::TInstallProcDialog> install(ui::Create<driver_dialogs::TInstallProcDialog>(nullptr));
    saveLog = Middle(install->SaveLogBitBtn, *install);
    installClose = Middle(install->CancelBitBtn, *install);
    ui::TComponentPtr<ui::TSaveDialogForm> save(ui::Create<ui::TSaveDialogForm>(nullptr));
    saveCancel = Middle(save->CancelButton, *save);
  }
  const std::string source = dir_ / "src/";  // no server program there: the log shows
  std::filesystem::create_directories(source);
  struct Case {
    const char* outer;  // UTF-8 titles
    const char* inner;
    ui::TPoint opener, innerButton, outerClose;
    std::function<void()> run;  // the outer dialog, until it closes
  };
  const Case cases[] = {
      {"Драйвер поддержки технологии OPC. Версия 3.0", "Просмотр зарегистрированных OPC серверов...", browse,
       browserCancel, setupCancel, [] { driver::SetupDeviceDrv(0); }},
      {"Установка драйвера...", "Сохранить журнал как...", saveLog, saveCancel, installClose,
       [&] { driver_dialogs::InstallDriver(0, source, source); }},
  };
  for (const Case& c : cases)
    for (const bool byKey : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.inner << (byKey ? " Esc" : " button"));
      ui::Application().ResetTerminated();  // a failed row ended every loop
      Act([&](desk::Person& p) {
        const auto outer = p.WaitForWindow(c.outer);
        if (!outer) return false;
        p.Click(outer, c.opener.X, c.opener.Y);
        const auto inner = p.WaitForWindow(c.inner);
        if (!inner) return false;
        if (byKey)
          p.Key(XK_Escape);
        else
          p.Click(inner, c.innerButton.X, c.innerButton.Y);
        if (!p.WaitGone(c.inner)) return false;
        p.Click(outer, c.outerClose.X, c.outerClose.Y);
        return p.WaitGone(c.outer);
      });
      c.run();
      EXPECT_TRUE(Acted());
      if (HasFailure()) return;  // the rows after would wait out their bounds too
    }

  // Message boxes carry their dialog's title: the person sees one as the
  // window that covers the middle of the screen, where it shows.
  const auto boxAnswered = [&](desk::Person& p, unsigned long outer, bool byKey, unsigned long key) {
    int x = 0;
    int y = 0;
    p.Origin(outer, x, y);
    const ui::TPoint middle{400 - x, 300 - y};
    unsigned long box = 0;
    if (!p.WaitUntil([&] { return (box = p.WindowAt(outer, middle.X, middle.Y)) != outer; })) return false;
    if (byKey)
      p.Key(key);
    else
      p.Click(box, boxOk.X, boxOk.Y);
    return p.WaitUntil([&] { return p.WindowAt(outer, middle.X, middle.Y) == outer; });
  };

  // A log that cannot be written (its name is longer than a file name may
  // be): the message box over the installation dialog, answered by Enter.
  ui::Application().ResetTerminated();
  Act([&](desk::Person& p) {
    const auto outer = p.WaitForWindow("Установка драйвера...");
    if (!outer) return false;
    p.Click(outer, saveLog.X, saveLog.Y);
    if (!p.WaitForWindow("Сохранить журнал как...")) return false;
    p.Type(std::string(300, 'a'));
    p.Key(XK_Return);
    if (!p.WaitGone("Сохранить журнал как...") || !boxAnswered(p, outer, true, XK_Return)) return false;
    p.Click(outer, installClose.X, installClose.Y);
    return p.WaitGone("Установка драйвера...");
  });
  driver_dialogs::InstallDriver(0, source, source);
  EXPECT_TRUE(Acted());
  if (HasFailure()) return;

  // Settings that would outgrow the settings file (its lines end in LF and
  // grow to CR LF when written): "Да" brings the message box over the setup
  // dialog, answered by its button and by Esc, and the dialog stays open.
  std::string ini = "[OPCSRV]\nDevice_Count=0\n[Pad]\n";
  while (ini.size() < platform::os::MaxIniFileSize - 2048)
    ini += "P" + std::to_string(ini.size()) + "=" + std::string(1000, 'a') + "\n";
  drvtest::WriteFile(dir_ / "Ferrowick_V30.ini", ini);
  for (const bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "message box: Esc" : "message box: button");
    ui::Application().ResetTerminated();
    Act([&](desk::Person& p) {
      const auto outer = p.WaitForWindow("Драйвер поддержки технологии OPC. Версия 3.0");
      if (!outer) return false;
      p.Click(outer, setupOk.X, setupOk.Y);
      if (!boxAnswered(p, outer, byKey, XK_Escape)) return false;
      p.Click(outer, setupCancel.X, setupCancel.Y);
      return p.WaitGone("Драйвер поддержки технологии OPC. Версия 3.0");
    });
    driver::SetupDeviceDrv(0);
    EXPECT_TRUE(Acted());
    if (HasFailure()) return;
  }
}

}  // namespace
