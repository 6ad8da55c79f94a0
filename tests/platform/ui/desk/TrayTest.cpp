// The tray icon as trays see it: docked whole, its picture centred in the
// size the tray gives it, docked again when a new tray takes over.
#include <atomic>
#include <cstring>

#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/TrayIcon.h"
#include "tests/platform/ui/desk/Desktop.h"
#include "tests/platform/ui/desk/Person.h"

using namespace platform::ui;

namespace {

constexpr uint32_t kCallback = platform::win::WM_USER + 7;

// The icon's picture (a 16 x 16 face with a navy square from 3 to 12)
// centred in what the window shows.
bool PictureCentred(const desk::Snapshot& s, int size) {
  if (s.Width != size || s.Height != size) return false;
  const int o = (size - 16) / 2;
  constexpr uint32_t kNavy = 0x000080;
  return s.At(o + 3, o + 3) == kNavy && s.At(o + 12, o + 12) == kNavy && s.At(o + 2, o + 2) != kNavy &&
         s.At(o + 13, o + 13) != kNavy;
}

class TrayIcon : public desk::Desk {
 protected:
  // A hidden form whose tray icon shows it on a double click; the icon is
  // added once the person's tray is up.
  void AddIconOnceTrayIsUp() {
    form_ = Create<TForm>(nullptr);
    form_->SetBounds(100, 100, 240, 160);
    form_->SetMessageHandler(kCallback, [this](TMessage& m) {
      if (m.LParam == WM_LBUTTONDBLCLK) form_->Show();
    });
    ASSERT_TRUE(Until([&] { return trayUp_.load(); }));
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = form_->Handle();
    data.uID = 1;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kCallback;
    data.hIcon = 1;
    std::strcpy(data.szTip, "Icon");
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  }

  TForm* form_ = nullptr;
  std::atomic<bool> trayUp_{false};
  std::atomic<bool> done_{false};
};

TEST_F(TrayIcon, DocksWholeAndCentresItsPictureInTheSizeGiven) {
  Act([&](desk::Person& p) {
    desk::Tray tray(DisplayName(), 0);
    trayUp_ = true;
    const unsigned long icon = tray.DockNext();
    bool ok = icon != 0 && p.WaitUntil([&] { return PictureCentred(p.Snap(icon), 16); });
    EXPECT_TRUE(ok) << "docked from its size hints, the icon is not 16 x 16";
    if (ok) p.DoubleClick(icon, 8, 8);
    tray.Resize(icon, 24, 24);
    EXPECT_TRUE(p.WaitUntil([&] { return PictureCentred(p.Snap(icon), 24); })) << "picture not centred in 24 x 24";
    done_ = true;
    return ok;
  });
  AddIconOnceTrayIsUp();
  EXPECT_TRUE(Until([&] { return done_ && form_->Visible(); }));
  EXPECT_TRUE(Acted());
}

TEST_F(TrayIcon, DocksAgainWhenANewTrayTakesOver) {
  Act([&](desk::Person& p) {
    unsigned long icon = 0;
    {
      desk::Tray first(DisplayName(), 0);
      trayUp_ = true;
      icon = first.DockNext();
      if (icon == 0 || !p.WaitUntil([&] { return p.Viewable(icon); })) return false;
    }
    // The tray went: the icon is no stray window on the desktop.
    EXPECT_TRUE(p.WaitUntil([&] { return !p.Viewable(icon); }));
    desk::Tray second(DisplayName(), 0);
    const unsigned long again = second.DockNext();
    EXPECT_EQ(again, icon) << "the icon did not ask the new tray to dock it";
    const bool ok = again == icon && p.WaitUntil([&] { return PictureCentred(p.Snap(icon), 16); });
    done_ = true;
    return ok;
  });
  AddIconOnceTrayIsUp();
  EXPECT_TRUE(Until([&] { return done_.load(); }));
  EXPECT_TRUE(Acted());
}

}  // namespace
