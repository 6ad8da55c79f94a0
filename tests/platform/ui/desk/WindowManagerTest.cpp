// What the forms tell the window manager, read as a window manager reads
// it, and what a packaged one (openbox, where installed) then allows.
#include <algorithm>
#include <iostream>
#include <memory>

#include "platform/os/Text.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "tests/platform/ui/desk/Desktop.h"
#include "tests/platform/ui/desk/Person.h"
#include "tests/platform/ui/draw/XvfbServer.h"

// Xlib's macros after the control model's declarations.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace platform::ui;
using namespace platform::os::literals;

namespace {

// The state the window manager gives a window (ICCCM WM_STATE); -1 for none.
long StateOf(desk::Person& p, unsigned long w) {
  const std::vector<long> state = p.Longs(w, "WM_STATE");
  return state.empty() ? -1 : state[0];
}

bool Has(const std::vector<std::string>& atoms, const std::string& name) {
  return std::find(atoms.begin(), atoms.end(), name) != atoms.end();
}

class Manager : public desk::Desk {
 protected:
  // openbox on the display; null where it is not installed (the parts
  // that need it are left out, said on the output).
  std::unique_ptr<desk::WindowManager> StartManager() {
    auto wm = std::make_unique<desk::WindowManager>(DisplayName());
    if (!wm->Installed()) {
      std::cout << "openbox is not installed (scripts/install-deps.sh installs it): no window manager's view\n";
      return nullptr;
    }
    EXPECT_TRUE(wm->Running()) << "openbox did not start";
    return wm;
  }
  TForm* ShowForm(std::string_view cp1251Title, int left, int top) {
    auto* form = Create<TForm>(nullptr);
    form->SetBounds(left, top, 240, 160);
    form->SetCaption(cp1251Title);
    form->Show();
    return form;
  }
  unsigned long Id(TCustomForm& form) { return Backend().WindowOf(form)->Id(); }
};

TEST_F(Manager, BorderStyleAndIconsSayWhatTheManagerMayDo) {
  auto wm = StartManager();
  constexpr TBorderIcons kAll = biSystemMenu | biMinimize | biMaximize;
  struct Row {
    const char* what;
    TFormBorderStyle style;
    TBorderIcons icons;
    bool fixed, close, minimize, maximize, dialog;
  } rows[] = {
      {"sizeable", TFormBorderStyle::bsSizeable, kAll, false, true, true, true, false},
      {"sizeable without maximise", TFormBorderStyle::bsSizeable, biSystemMenu | biMinimize, false, true, true, false,
       false},
      {"icons need the system menu", TFormBorderStyle::bsSizeable, biMinimize | biMaximize, false, false, false,
       false, false},
      {"single", TFormBorderStyle::bsSingle, kAll, true, true, true, false, false},
      // The about box, status dialog, state window, server window, setup
      // dialog and browser.
      {"dialog", TFormBorderStyle::bsDialog, kAll, true, true, false, false, true},
      {"message box", TFormBorderStyle::bsDialog, 0, true, false, false, false, true},
      {"save dialog", TFormBorderStyle::bsDialog, biSystemMenu, true, true, false, false, true},
      {"tool window", TFormBorderStyle::bsToolWindow, kAll, true, true, false, false, false},
      {"sizeable tool window", TFormBorderStyle::bsSizeToolWin, kAll, false, true, false, false, false},
      {"no border", TFormBorderStyle::bsNone, kAll, true, false, false, false, false},
  };
  desk::Person eye(DisplayName());
  Display* d = eye.Native();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto* form = Create<TForm>(nullptr);
    form->SetBorderStyle(row.style);
    form->SetBorderIcons(row.icons);
    form->SetBounds(40, 40, 260, 180);
    form->Show();
    const unsigned long w = Id(*form);
    // A fixed size follows the program's own resizing.
    form->SetClientWidth(form->ClientWidth() + 30);
    const int width = form->ClientWidth();
    Backend().Display().Sync();
    XSizeHints size{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(d, w, &size, &supplied));
    EXPECT_EQ((size.flags & PMaxSize) != 0, row.fixed);
    if (row.fixed) {
      EXPECT_TRUE(size.min_width == width && size.max_width == width) << size.max_width;
    }
    const std::vector<long> motif = eye.Longs(w, "_MOTIF_WM_HINTS");
    ASSERT_EQ(motif.size(), 5u);
    EXPECT_EQ(motif[1] & (2 | 8 | 16 | 32), (row.fixed ? 0 : 2) | (row.minimize ? 8 : 0) | (row.maximize ? 16 : 0) |
                                                (row.close ? 32 : 0));
    EXPECT_EQ(motif[2] == 0, row.style == TFormBorderStyle::bsNone);
    EXPECT_EQ(eye.Atoms(w, "_NET_WM_WINDOW_TYPE"),
              std::vector<std::string>{row.dialog ? "_NET_WM_WINDOW_TYPE_DIALOG" : "_NET_WM_WINDOW_TYPE_NORMAL"});
    XClassHint cls{};
    ASSERT_TRUE(XGetClassHint(d, w, &cls));
    EXPECT_STREQ(cls.res_name, "test_platform_ui_desk");
    XFree(cls.res_name);
    XFree(cls.res_class);
    XWMHints* input = XGetWMHints(d, w);
    ASSERT_NE(input, nullptr);
    EXPECT_TRUE((input->flags & InputHint) && input->input);
    XFree(input);
    if (wm) {
      std::vector<std::string> allowed;
      EXPECT_TRUE(eye.WaitUntil([&] {
        allowed = eye.Atoms(w, "_NET_WM_ALLOWED_ACTIONS");
        XWindowAttributes attrs;
        return !allowed.empty() && XGetWindowAttributes(d, w, &attrs) && attrs.width == width;
      })) << "the manager did not take the window at its new width";
      // openbox takes from the Motif hints moving, sizing and whether to
      // draw a frame at all; from the fixed size it neither resizes nor
      // maximises.
      EXPECT_EQ(Has(allowed, "_NET_WM_ACTION_RESIZE"), !row.fixed);
      EXPECT_EQ(Has(allowed, "_NET_WM_ACTION_MAXIMIZE_HORZ"), !row.fixed);
      const std::vector<long> frame = eye.Longs(w, "_NET_FRAME_EXTENTS");
      ASSERT_EQ(frame.size(), 4u);
      EXPECT_EQ(frame[2] == 0, row.style == TFormBorderStyle::bsNone) << "title bar height " << frame[2];
    }
    TComponent::Free(form);
  }
}

// The blocked form raised from a task bar stays under its modal one.
TEST_F(Manager, ModalFormStaysAboveTheFormThatOpenedIt) {
  auto wm = StartManager();
  TForm* opener = ShowForm("Главная"_cp, 60, 60);
  const unsigned long openerId = Id(*opener);
  auto* modal = Create<TForm>(nullptr);
  modal->SetBounds(100, 100, 200, 120);
  modal->SetCaption("Модальная"_cp);
  const bool managed = wm != nullptr;
  Act([&, openerId, managed](desk::Person& p) {
    const unsigned long w = p.WaitForWindow("Модальная");
    if (w == 0) return false;
    const std::vector<long> transient = p.Longs(w, "WM_TRANSIENT_FOR");
    EXPECT_EQ(transient, std::vector<long>{static_cast<long>(openerId)});
    EXPECT_TRUE(Has(p.Atoms(w, "_NET_WM_STATE"), "_NET_WM_STATE_MODAL"));
    EXPECT_EQ(p.Atoms(w, "_NET_WM_WINDOW_TYPE"), std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DIALOG"});
    if (managed) {
      // A task bar activates the opener.
      XEvent ev{};
      ev.xclient.type = ClientMessage;
      ev.xclient.window = openerId;
      ev.xclient.message_type = XInternAtom(p.Native(), "_NET_ACTIVE_WINDOW", False);
      ev.xclient.format = 32;
      ev.xclient.data.l[0] = 2;
      XSendEvent(p.Native(), DefaultRootWindow(p.Native()), False, SubstructureRedirectMask | SubstructureNotifyMask,
                 &ev);
      XSync(p.Native(), False);
      EXPECT_TRUE(p.WaitUntil([&] { return p.StackedAbove(w, openerId) && p.Focus() == w; }))
          << "the opener came above its modal form";
    }
    xvfbtest::RequestClose(p.Native(), w);
    return p.WaitGone("Модальная");
  });
  EXPECT_EQ(modal->ShowModal(), mrCancel);
  EXPECT_TRUE(Acted());
}

// Shown again or brought to the front, a form is restored, raised and
// focused at the display: directly without a manager, through it with one.
TEST_F(Manager, BringingToFrontRestoresRaisesAndFocuses) {
  desk::Person eye(DisplayName());
  for (const bool managed : {false, true}) {
    SCOPED_TRACE(managed ? "openbox" : "no window manager");
    std::unique_ptr<desk::WindowManager> wm;
    if (managed && !(wm = StartManager())) continue;
    TForm* back = ShowForm("Первая"_cp, 50, 50);
    TForm* front = ShowForm("Вторая"_cp, 90, 90);
    const unsigned long a = Id(*back);
    const unsigned long b = Id(*front);
    ASSERT_TRUE(Until([&] { return eye.Viewable(a) && eye.Viewable(b) && eye.StackedAbove(b, a); }));
    back->BringToFront();
    EXPECT_TRUE(Until([&] { return eye.StackedAbove(a, b) && eye.Focus() == a; })) << "not raised and focused";
    if (managed) {
      eye.Minimise(a);
      ASSERT_TRUE(Until([&] { return StateOf(eye, a) == IconicState; }));
      back->Show();
      EXPECT_TRUE(Until([&] {
        return StateOf(eye, a) == NormalState && eye.Viewable(a) && eye.Focus() == a;
      })) << "not restored from minimised";
    }
    TComponent::Free(front);
    TComponent::Free(back);
  }
}

}  // namespace
