/*
 * Runs an openbox process on the test's display and waits until it really manages windows. It also
 * acts as a system tray on a connection of its own, which owns the screen's tray selection,
 * announces itself on the root, and docks each window that sends the dock request. Every wait
 * shares one 20-second bound. The window manager's process is stopped when the object goes, and
 * the tray's connection closes when the object goes.
 */
#include "tests/platform/ui/desk/Desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/KillGuard.h"

extern char** environ;

namespace desk {

namespace {

// Bound for every wait in this file; the window manager's constructor spends it once across both
// of its waits.
constexpr auto kBound = std::chrono::seconds(20);

// Whether a window manager runs: it names a live check window and
// redirects the root's children.
bool ManagerAnnounced(Display* d) {
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  // Reads one window id from the check property; None when the property is missing, of another
  // type, or not exactly one item.
  auto read = [&](Window w) -> Window {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    Window found = None;
    if (XGetWindowProperty(d, w, check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
        data != nullptr && items == 1)
      found = *reinterpret_cast<Window*>(data);
    if (data != nullptr) XFree(data);
    return found;
  };
  // The root must name a window that names itself, so a check window left behind by an earlier
  // manager does not count, and some client must hold substructure redirect on the root.
  const Window named = read(DefaultRootWindow(d));
  XWindowAttributes root;
  return named != None && read(named) == named && XGetWindowAttributes(d, DefaultRootWindow(d), &root) &&
         (root.all_event_masks & SubstructureRedirectMask) != 0;
}

}  // namespace

WindowManager::WindowManager(const std::string& display) {
  const char* argv[] = {"openbox", "--sm-disable", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // openbox's output and errors go to /dev/null.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawnp(&pid_, "openbox", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // A failed spawn is taken as openbox not being installed.
  if (rc != 0) {
    pid_ = 0;
    installed_ = false;
    return;
  }
  Display* d = XOpenDisplay(display.c_str());
  // Without a connection, Running stays false while Installed stays true.
  if (d == nullptr) return;
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  // If no announcement comes by the deadline, the probe below gets no time and Running stays
  // false.
  while (!ManagerAnnounced(d) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Announced, it still drops what comes during the rest of its start: it
  // runs once it manages a probe window (mapped again until it does).
  const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
  // A manager sets WM_STATE on each window it manages, so its presence on the probe shows the
  // manager is handling maps.
  const Atom state = XInternAtom(d, "WM_STATE", False);
  for (int tries = 0; !running_ && std::chrono::steady_clock::now() < deadline; ++tries) {
    // Remapped every tenth try, about every 200 ms, in case the manager dropped the earlier map.
    if (tries % 10 == 0) {
      XUnmapWindow(d, probe);
      XMapWindow(d, probe);
      XSync(d, False);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int count = 0;
    Atom* atoms = XListProperties(d, probe, &count);
    for (int i = 0; i < count; ++i) running_ = running_ || atoms[i] == state;
    if (atoms != nullptr) XFree(atoms);
  }
  XDestroyWindow(d, probe);
  XCloseDisplay(d);
}

WindowManager::~WindowManager() {
  // Waits only for a process that kill_guard::SignalIf signalled.
  if (!kill_guard::SignalIf(pid_, SIGTERM, kill_guard::IsOwnChild)) return;
  int status = 0;
  // Up to 400 checks 50 ms apart (20 s) for it to exit, then KillChild, with a blocking reap when
  // KillChild reports true.
  for (int i = 0; i < 400 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (kill_guard::KillChild(pid_)) waitpid(pid_, &status, 0);
}

Tray::Tray(const std::string& display, int slot) : display_(XOpenDisplay(display.c_str())), slot_(slot) {
  if (display_ == nullptr) throw std::runtime_error("tray: cannot open display " + display);
  Display* d = display_;
  const Window root = DefaultRootWindow(d);
  window_ = XCreateSimpleWindow(d, root, 600, 560, 150, 32, 0, 0, 0xFFFFFF);
  XSetWindowAttributes attrs{};
  // Override-redirect keeps the window manager from managing or moving the tray window.
  attrs.override_redirect = True;
  XChangeWindowAttributes(d, window_, CWOverrideRedirect, &attrs);
  XMapRaised(d, window_);
  const Atom selection = XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False);
  XSetSelectionOwner(d, selection, window_, CurrentTime);
  // The MANAGER message on the root carries the time, the selection atom and the owner, and is
  // sent to root listeners of structure events, as tray clients listen.
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = root;
  ev.xclient.message_type = XInternAtom(d, "MANAGER", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = CurrentTime;
  ev.xclient.data.l[1] = static_cast<long>(selection);
  ev.xclient.data.l[2] = static_cast<long>(window_);
  XSendEvent(d, root, False, StructureNotifyMask, &ev);
  XSync(d, False);
}

// Closing the connection returns the save-set icons to the root.
Tray::~Tray() { XCloseDisplay(display_); }

unsigned long Tray::DockNext() {
  Display* d = display_;
  const Atom opcode = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  Window icon = None;
  while (icon == None && std::chrono::steady_clock::now() < deadline) {
    // When nothing is pending, it waits on the connection socket in 50 ms slices; every other
    // event is read and dropped.
    if (XPending(d) == 0) {
      pollfd pfd{ConnectionNumber(d), POLLIN, 0};
      poll(&pfd, 1, 50);
      continue;
    }
    XEvent ev;
    XNextEvent(d, &ev);
    // Opcode 0 in the second slot is the dock request, and the third slot holds the window.
    if (ev.type == ClientMessage && ev.xclient.message_type == opcode && ev.xclient.data.l[1] == 0)
      icon = static_cast<Window>(ev.xclient.data.l[2]);
  }
  if (icon == None) return 0;
  int width = slot_;
  int height = slot_;
  // With slot 0, the larger of the minimum and base hints wins in each dimension: minimum 16x16
  // with base 22x20 gives 22x20, and no hints give 1x1.
  if (slot_ == 0) {
    XSizeHints hints{};
    long supplied = 0;
    XGetWMNormalHints(d, icon, &hints, &supplied);
    const bool min = (hints.flags & PMinSize) != 0;
    const bool base = (hints.flags & PBaseSize) != 0;
    width = std::max({1, min ? hints.min_width : 0, base ? hints.base_width : 0});
    height = std::max({1, min ? hints.min_height : 0, base ? hints.base_height : 0});
  }
  XAddToSaveSet(d, icon);
  // Icons line up left to right 36 pixels apart: the first at x 4, the second at x 40.
  XReparentWindow(d, icon, window_, 4 + 36 * docked_++, 4);
  XResizeWindow(d, icon, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XMapWindow(d, icon);
  XSync(d, False);
  return icon;
}

void Tray::Resize(unsigned long icon, int width, int height) {
  XResizeWindow(display_, icon, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(display_, False);
}

}  // namespace desk
