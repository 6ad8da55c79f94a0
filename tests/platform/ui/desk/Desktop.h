#pragma once
// What surrounds the forms on a desktop, for the tests of what the forms
// tell it: a packaged window manager run on the test's display, and a
// system tray of the test's own.

#include <sys/types.h>

#include <string>

struct _XDisplay;  // Xlib's Display

namespace desk {

// openbox on the display, ended with the object.
class WindowManager {
 public:
  // Starts it and waits (at most 20 s) until it announces itself.
  explicit WindowManager(const std::string& display);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  // False when openbox is not installed (the test skips).
  bool Installed() const { return installed_; }
  bool Running() const { return running_; }

 private:
  pid_t pid_ = 0;
  bool installed_ = true;
  bool running_ = false;
};

// A system tray on a connection of its own, as a tray program is: it owns
// the screen's tray selection, announces it to the root window's
// listeners, and docks the windows that ask. Ending it (the object going)
// closes its connection as a tray that exits does: docked icons fall back
// to the root. One thread at a time; every wait is bounded (20 s).
class Tray {
 public:
  // slot 0: an icon gets the size its minimum and base size hints say (1
  // pixel without them); else every icon gets slot x slot.
  Tray(const std::string& display, int slot);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // Waits for the next dock request and docks that window: kept on the
  // save set, reparented into the tray, sized and mapped. The window; 0
  // when none asked.
  unsigned long DockNext();
  // Gives a docked icon another size, as a tray whose panel changes does.
  void Resize(unsigned long icon, int width, int height);

 private:
  _XDisplay* display_ = nullptr;
  unsigned long window_ = 0;
  int slot_;
  int docked_ = 0;
};

}  // namespace desk
