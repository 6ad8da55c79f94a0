// The server's main window at a real display (no system tray there), used
// by a person through XTest: the forms it opens from its handlers answer
// and give the window back, and "Скрыть" leaves the window reachable.

#include <functional>
#include <string>
#include <vector>

#include "platform/com/Apartment.h"
#include "platform/os/Text.h"
#include "platform/ui/Application.h"
#include "platform/ui/Grid.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/SaveDialogForm.h"
#include "server/DeviceWindow.h"
#include "server/MainWindow.h"
#include "server/ServerData.h"
#include "server/ServerStatusDlg.h"
#include "tests/platform/ui/desk/Person.h"
#include "tests/server/program/ProgramTestSupport.h"
#include "tests/server/program/WindowTestSupport.h"

// Xlib last: its macros clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

using namespace program_test;
using namespace platform::os::literals;
namespace ui = platform::ui;
namespace com = platform::com;

// A point inside control in the client coordinates of its form's window.
ui::TPoint InForm(const ui::TControl* control, const ui::TCustomForm& form, ui::TPoint at) {
  const ui::TPoint screen = control->ClientToScreen(at);
  const ui::TPoint origin = form.ClientOrigin();
  return {screen.X - origin.X, screen.Y - origin.Y};
}
ui::TPoint Middle(const ui::TControl* control, const ui::TCustomForm& form) {
  return InForm(control, form, {control->Width() / 2, control->Height() / 2});
}

class ServerDesk : public desk::Desk {
 protected:
  void SetUp() override {
    desk::Desk::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(RegisterSimulation(folder_, "Sim.A", "Sim.Level  R4   const 1.5 writable\n", "Vendor A"));
    folder_.Write("Ferrowick_V30.ini",
                  "[OPCSRV]\r\nDevice_Count=1\r\nDevice_0=" + OpcDeviceLine("A", "Sim.A", 1, "Plant", "", "") + "\r\n");
    folder_.Write("Ferrowick_V30.edd", kPlantDescription);
    driver_ = CreateDriverSection(1);
    ASSERT_EQ(com::CoInitialize(nullptr), com::S_OK);
    comStarted_ = true;
    ASSERT_TRUE(AttachServer(folder_));
    ui::Application().ResetTerminated();
    ui::Application().CreateForm(window_);
    ASSERT_NE(window_, nullptr);
    ASSERT_FALSE(window_->TrayIconAdded());  // Xvfb has no tray
    window_->SetBounds(0, 0, window_->Width(), window_->Height());
    window_->Show();
  }

  void TearDown() override {
    ui::Application().DestroyComponents();
    window_ = nullptr;
    if (comStarted_) com::CoUninitialize();
    DetachServer();
    driver_.reset();
    ui::Application().ResetTerminated();
    desk::Desk::TearDown();
  }

  TempFolder folder_;
  ScopedRegistry registry_{folder_};
  std::unique_ptr<exchange::TIntercomInterface> driver_;
  bool comStarted_ = false;
  server::TServerWindow* window_ = nullptr;
};

// Every form the main window opens from a person's gesture: opened so,
// closed by its button or by a key, and then the main window takes a click
// on "Очистить" again.
TEST_F(ServerDesk, NestedFormsAnswerAndGiveTheWindowBack) {
  ui::TPageControl& pages = *window_->PageControl;
  const ui::TRect tab = pages.TabRect(1);
  const ui::TPoint requestsTab = InForm(&pages, *window_, {(tab.Left + tab.Right) / 2, (tab.Top + tab.Bottom) / 2});
  pages.SetActivePageIndex(1);
  ui::TPoint firstRow{};
  for (int y = 0; y < window_->OPCServerList->Height(); ++y) {
    int col = 0;
    int row = 0;
    if (window_->OPCServerList->MouseToCell({40, y}, col, row) && row == 1) {
      firstRow = InForm(window_->OPCServerList, *window_, {40, y + 2});
      break;
    }
  }
  const ui::TPoint memo = Middle(window_->RequestsMemo, *window_);
  const ui::TPoint clear = Middle(window_->ClearBitBtn, *window_);
  pages.SetActivePageIndex(0);
  ui::TPoint statusOk{};
  ui::TPoint saveCancel{};
  {
    ui::TComponentPtr<server::TServerStatusDialog> status(ui::Create<server::TServerStatusDialog>(nullptr));
    statusOk = Middle(status->OkBitBtn, *status);
    ui::TComponentPtr<ui::TSaveDialogForm> save(ui::Create<ui::TSaveDialogForm>(nullptr));
    saveCancel = Middle(save->CancelButton, *save);
  }
  ASSERT_TRUE(window_->DeviceWindows()->FindDeviceByNumber(0)->OPCServer);

  struct Case {
    const char* title;  // UTF-8
    std::function<void(desk::Person&, unsigned long)> open;
    ui::TPoint button;
    std::vector<unsigned long> keys;
  };
  const Case cases[] = {
      {"Информация об OPC сервере...",
       [&](desk::Person& p, unsigned long w) {
         p.Click(w, requestsTab.X, requestsTab.Y);
         p.DoubleClick(w, firstRow.X, firstRow.Y);
       },
       statusOk, {XK_Tab, XK_Return}},  // from the vendor's text (it takes Enter) to "Да"
      {"Сохранить как...",
       [&](desk::Person& p, unsigned long w) {
         p.Click(w, requestsTab.X, requestsTab.Y);
         p.Click(w, memo.X, memo.Y, 3);
         // The menu opens at the pointer; its only item just below.
         p.WaitUntil([&] { return p.WindowAt(w, memo.X + 20, memo.Y + 10) != w; });
         p.Click(w, memo.X + 20, memo.Y + 10);
       },
       saveCancel, {XK_Escape}},
  };
  for (const Case& c : cases)
    for (const bool byKey : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.title << (byKey ? " key" : " button"));
      server::CommandsLog = "x";
      ui::Application().ResetTerminated();  // a failed row ended every loop
      EXPECT_TRUE(Perform([&](desk::Person& p) {
        const auto w = p.WaitForWindow("Поддержка технологии OPC...");
        if (!w) return false;
        c.open(p, w);
        const auto d = p.WaitForWindow(c.title);
        if (!d) return false;
        if (byKey)
          for (const unsigned long key : c.keys) p.Key(key);
        else
          p.Click(d, c.button.X, c.button.Y);
        if (!p.WaitGone(c.title)) return false;
        p.Click(w, clear.X, clear.Y);
        return true;
      }));
      EXPECT_TRUE(Until([] { return server::CommandsLog.empty(); }));
      if (HasFailure()) return;  // the rows after would wait out their bounds too
    }
}

// Without a tray "Скрыть" asks for the window to be iconified (the person
// watches the root as a window manager would) and the window stays
// reachable: here, with no window manager, it stays on the screen and
// takes clicks.
TEST_F(ServerDesk, HideWithoutATrayLeavesTheWindowReachable) {
  const ui::TPoint hide = Middle(window_->OkBitBtn, *window_);
  const ui::TPoint clear = Middle(window_->ClearBitBtn, *window_);
  server::CommandsLog = "x";
  EXPECT_TRUE(Perform([&](desk::Person& p) {
    const auto w = p.WaitForWindow("Поддержка технологии OPC...");
    if (!w) return false;
    Display* d = p.Native();
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    const Atom changeState = XInternAtom(d, "WM_CHANGE_STATE", False);
    p.Click(w, hide.X, hide.Y);
    const bool asked = p.WaitUntil([&] {
      XEvent e;
      while (XCheckTypedEvent(d, ClientMessage, &e))
        if (e.xclient.message_type == changeState && e.xclient.window == w && e.xclient.data.l[0] == IconicState)
          return true;
      return false;
    });
    if (!asked || p.WaitForWindow("Поддержка технологии OPC...") != w) return false;
    p.Click(w, clear.X, clear.Y);
    return true;
  }));
  EXPECT_TRUE(Until([] { return server::CommandsLog.empty(); }));
  EXPECT_TRUE(window_->Visible());
}

}  // namespace

int main(int argc, char** argv) {
  program_test::UseProcessNamespace("fwsrvdesk");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
