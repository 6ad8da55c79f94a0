/*
 * Drives a private X display the way a person at it would, on an Xlib connection of its own.
 * Windows are found by walking the window tree for a viewable one with a given _NET_WM_NAME.
 * Pointer and key input go through XTest, pixels are read with XGetImage and window-manager
 * properties with XGetWindowProperty. Person can also own, serve and read the CLIPBOARD selection,
 * and each of its waits polls every 20 ms up to kBound. Desk starts Xvfb, points DISPLAY at it and
 * runs each script on a thread; a failed or throwing script posts to a rescue window whose handler
 * terminates the application, so a modal loop cannot hold the test.
 */
#include "tests/platform/ui/desk/Person.h"

#include <chrono>
#include <cstdlib>
#include <map>

#include "platform/ui/Application.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/Window.h"

// Xlib's macros after the control model's declarations.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace desk {

namespace {

// The bound on every wait made through WaitUntil; Desk::Until passes its own 20000 ms to
// WaitPumping.
constexpr auto kBound = std::chrono::seconds(20);

bool TitleIs(Display* d, Window w, const std::string& utf8Title) {
  const Atom name = XInternAtom(d, "_NET_WM_NAME", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // Reads at most 256 32-bit units (1024 bytes), so a longer title is cut short and never matches.
  if (XGetWindowProperty(d, w, name, 0, 256, False, AnyPropertyType, &type, &format, &items, &after, &data) !=
          Success ||
      data == nullptr)
    return false;
  // For an 8-bit property, items is the byte count, so the comparison is exact and byte for byte.
  const bool same = std::string(reinterpret_cast<char*>(data), items) == utf8Title;
  XFree(data);
  return same;
}

// Depth first below w: the viewable window with that title.
Window FindViewable(Display* d, Window w, const std::string& utf8Title) {
  Window root = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned count = 0;
  // When the query fails, for example because the window is already gone, that subtree counts as
  // having no match.
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return None;
  Window found = None;
  for (unsigned i = 0; i < count && found == None; ++i) {
    XWindowAttributes attrs;
    // A child that is not viewable is skipped together with its whole subtree, because its
    // descendants cannot be viewable either.
    if (!XGetWindowAttributes(d, children[i], &attrs) || attrs.map_state != IsViewable) continue;
    // The child itself is checked before its descendants, and the loop stops at the first match.
    found = TitleIs(d, children[i], utf8Title) ? children[i] : FindViewable(d, children[i], utf8Title);
  }
  if (children != nullptr) XFree(children);
  return found;
}

// The keysym of one Unicode character: Latin-1 keysyms are the code
// point itself, the rest the Unicode range.
KeySym KeysymOf(char32_t c) { return c < 0x100 ? static_cast<KeySym>(c) : 0x1000000 + static_cast<KeySym>(c); }

// The next character of UTF-8 text (malformed bytes are taken as Latin-1).
char32_t NextChar(const std::string& s, std::size_t& i) {
  // The lead byte gives the number of continuation bytes. For "Ж" (D0 96): more=1, c = 0xD0 & 0x1F
  // = 0x10, then (0x10<<6)|0x16 = 0x416. Its keysym from KeysymOf is 0x1000416.
  const auto b = static_cast<unsigned char>(s[i++]);
  int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  char32_t c = more == 0 ? b : b & (0x3F >> more);
  // A sequence cut short by the end of the string returns the bits gathered so far.
  for (; more > 0 && i < s.size(); --more) c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  return c;
}

// Spare key codes given a symbol, per connection's server (a code is never
// remapped, so an event still in flight keeps its meaning).
std::map<KeySym, KeyCode>& SpareCodes() {
  // Static, so one map serves every Person and connection in the process, and entries are never
  // removed.
  static std::map<KeySym, KeyCode> codes;
  return codes;
}

}  // namespace

Person::Person(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
  if (display_ == nullptr) throw std::runtime_error("person: cannot open display " + display);
}

Person::~Person() { XCloseDisplay(display_); }

bool Person::WaitUntil(const std::function<bool()>& cond) {
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  // The condition is checked before any sleep, so one that already holds returns at once.
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

unsigned long Person::WaitForWindow(const std::string& utf8Title) {
  Window found = None;
  // found keeps the last search result, which is None (0) when the bound passed.
  WaitUntil([&] { return (found = FindViewable(display_, DefaultRootWindow(display_), utf8Title)) != None; });
  return found;
}

bool Person::WaitGone(const std::string& utf8Title) {
  return WaitUntil([&] { return FindViewable(display_, DefaultRootWindow(display_), utf8Title) == None; });
}

void Person::Origin(unsigned long window, int& x, int& y) {
  Window child = None;
  x = y = 0;
  // Translating the window's (0,0) to the root gives its top-left; if the call fails, x and y stay
  // 0.
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
}

unsigned long Person::WindowAt(unsigned long window, int x, int y) {
  int rx = 0;
  int ry = 0;
  Origin(window, rx, ry);
  rx += x;
  ry += y;
  Window root = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return None;
  Window found = None;
  // XQueryTree lists children bottom to top. The hit box includes both borders: at x=10 with width
  // 100 and border 1, root x 10 to 111 hits.
  for (unsigned i = count; i-- > 0 && found == None;) {  // top of the stack first
    XWindowAttributes a;
    if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable && rx >= a.x &&
        ry >= a.y && rx < a.x + a.width + 2 * a.border_width && ry < a.y + a.height + 2 * a.border_width)
      found = children[i];
  }
  if (children != nullptr) XFree(children);
  return found;
}

void Person::MoveTo(unsigned long window, int x, int y) {
  int ox = 0;
  int oy = 0;
  Origin(window, ox, oy);
  // Screen -1 means the pointer's current screen, and XSync makes the server take the event before
  // this returns.
  XTestFakeMotionEvent(display_, -1, ox + x, oy + y, CurrentTime);
  XSync(display_, False);
}

void Person::Press(unsigned button) {
  XTestFakeButtonEvent(display_, button, True, CurrentTime);
  XSync(display_, False);
}

void Person::Release(unsigned button) {
  XTestFakeButtonEvent(display_, button, False, CurrentTime);
  XSync(display_, False);
}

void Person::Click(unsigned long window, int x, int y, unsigned button) {
  MoveTo(window, x, y);
  Press(button);
  Release(button);
}

void Person::DoubleClick(unsigned long window, int x, int y) {
  Click(window, x, y);
  // The pointer is already in place, so the second click only presses and releases.
  Press(1);
  Release(1);
}

void Person::Wheel(unsigned long window, int x, int y, int notches) {
  MoveTo(window, x, y);
  for (int i = 0; i < std::abs(notches); ++i) {
    // Buttons 4 and 5 are the wheel's up and down; each notch is one press and release.
    Press(notches > 0 ? 4 : 5);
    Release(notches > 0 ? 4 : 5);
  }
}

unsigned char Person::KeyCodeOf(unsigned long keysym) {
  // A keysym the keyboard already has keeps its own code.
  if (const KeyCode code = XKeysymToKeycode(display_, keysym); code != 0) return code;
  auto& spare = SpareCodes();
  if (auto it = spare.find(keysym); it != spare.end()) return it->second;
  int min = 0;
  int max = 0;
  XDisplayKeycodes(display_, &min, &max);
  int per = 0;
  KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(min), max - min + 1, &per);
  KeyCode code = 0;
  // Searches from the highest code down for one with NoSymbol on every level.
  for (int k = max; k >= min && code == 0; --k) {
    bool empty = true;
    for (int i = 0; i < per; ++i) empty = empty && map[(k - min) * per + i] == NoSymbol;
    if (empty) code = static_cast<KeyCode>(k);
  }
  XFree(map);
  if (code == 0) throw std::runtime_error("person: no spare key code left");
  KeySym symbols[2] = {keysym, keysym};
  // The symbol goes on levels 0 and 1, so it comes out whether or not Shift is held. XSync puts
  // the new mapping in place before any event uses the code.
  XChangeKeyboardMapping(display_, code, 2, symbols, 1);
  XSync(display_, False);
  spare.emplace(keysym, code);
  return code;
}

void Person::Key(unsigned long keysym, unsigned modifiers) {
  const KeyCode code = KeyCodeOf(keysym);
  // A symbol on a key's shifted level needs Shift too.
  if (XkbKeycodeToKeysym(display_, code, 0, 0) != keysym && XkbKeycodeToKeysym(display_, code, 0, 1) == keysym)
    modifiers |= kShift;
  const std::pair<unsigned, KeySym> held[] = {{kShift, XK_Shift_L}, {kControl, XK_Control_L}, {kAlt, XK_Alt_L}};
  // The modifiers go down in the order Shift, Control, Alt before the key, and come up after it.
  for (const auto& [bit, sym] : held)
    if (modifiers & bit) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), True, CurrentTime);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  for (const auto& [bit, sym] : held)
    if (modifiers & bit) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), False, CurrentTime);
  XSync(display_, False);
}

void Person::Type(const std::string& utf8) {
  // NextChar advances i past each character, so one Key is sent for each code point.
  for (std::size_t i = 0; i < utf8.size();) Key(KeysymOf(NextChar(utf8, i)));
}

Snapshot Person::Snap(unsigned long window) {
  XWindowAttributes attrs;
  // An unmapped window gives an empty 0 x 0 snapshot without calling XGetImage.
  if (!XGetWindowAttributes(display_, window, &attrs) || attrs.map_state != IsViewable) return {};
  XImage* image = XGetImage(display_, window, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  Snapshot s{attrs.width, attrs.height, {}};
  s.Pixels.reserve(static_cast<std::size_t>(attrs.width) * attrs.height);
  for (int y = 0; y < attrs.height; ++y)
    for (int x = 0; x < attrs.width; ++x) s.Pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
  XDestroyImage(image);
  return s;
}

std::vector<long> Person::Longs(unsigned long window, const std::string& property) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<long> out;
  // XInternAtom with False creates the atom if it is missing. Only format-32 data is taken, at
  // most 1024 items, and Xlib hands 32-bit items back as longs.
  if (XGetWindowProperty(display_, window, XInternAtom(display_, property.c_str(), False), 0, 1024, False,
                         AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
      data != nullptr && format == 32) {
    const auto* values = reinterpret_cast<const long*>(data);
    out.assign(values, values + items);
  }
  if (data != nullptr) XFree(data);
  return out;
}

std::vector<std::string> Person::Atoms(unsigned long window, const std::string& property) {
  std::vector<std::string> names;
  for (long atom : Longs(window, property)) {
    char* name = XGetAtomName(display_, static_cast<Atom>(atom));
    // An atom that has no name becomes "".
    names.emplace_back(name != nullptr ? name : "");
    if (name != nullptr) XFree(name);
  }
  return names;
}

namespace {

// The ancestor of w that is a child of the root (w itself at the top).
Window Outermost(Display* d, Window w) {
  for (;;) {
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return None;
    if (children != nullptr) XFree(children);
    // Climbs parents until the parent is the root. A failed query gives None, which StackedAbove
    // then cannot find.
    if (parent == root || parent == None) return w;
    w = parent;
  }
}

}  // namespace

bool Person::StackedAbove(unsigned long a, unsigned long b) {
  const Window top = Outermost(display_, a);
  const Window under = Outermost(display_, b);
  Window root = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned count = 0;
  // The root's children come in stacking order, bottom first, so a higher index is higher up. The
  // result is false if either window is missing.
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return false;
  // Bottom first.
  int at = -1;
  int below = -1;
  for (unsigned i = 0; i < count; ++i) {
    if (children[i] == top) at = static_cast<int>(i);
    if (children[i] == under) below = static_cast<int>(i);
  }
  if (children != nullptr) XFree(children);
  return at >= 0 && below >= 0 && at > below;
}

unsigned long Person::Focus() {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  return focus;
}

bool Person::Viewable(unsigned long window) {
  XWindowAttributes attrs;
  return XGetWindowAttributes(display_, window, &attrs) && attrs.map_state == IsViewable;
}

void Person::Minimise(unsigned long window) {
  // XIconifyWindow sends WM_CHANGE_STATE to the root, so it only has an effect when a window
  // manager is running.
  XIconifyWindow(display_, window, DefaultScreen(display_));
  XSync(display_, False);
}

unsigned long Person::ClipboardWindow() {
  if (clipboardWindow_ == 0)
    clipboardWindow_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
  return clipboardWindow_;
}

void Person::OwnClipboard(const std::string& utf8) {
  clipboard_ = utf8;
  XSetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD", False), ClipboardWindow(), CurrentTime);
  XSync(display_, False);
}

bool Person::ServeClipboard() {
  const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  bool served = false;
  WaitUntil([&] {
    XEvent ev;
    // Only SelectionRequest events on the clipboard window are taken. A request for another target
    // is refused with property None, and serving goes on until one text request has been answered.
    while (!served && XCheckTypedWindowEvent(display_, ClipboardWindow(), SelectionRequest, &ev)) {
      const XSelectionRequestEvent& r = ev.xselectionrequest;
      const bool text = r.target == utf8 || r.target == XA_STRING;
      if (text)
        XChangeProperty(display_, r.requestor, r.property, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(clipboard_.data()), static_cast<int>(clipboard_.size()));
      XEvent answer{};
      // Fields in XSelectionEvent order: type, serial, send_event, display, requestor, selection,
      // target, property, time.
      answer.xselection = {SelectionNotify,          0,     True, display_, r.requestor, r.selection, r.target,
                           text ? r.property : None, r.time};
      XSendEvent(display_, r.requestor, False, 0, &answer);
      XSync(display_, False);
      served = text;
    }
    return served;
  });
  return served;
}

std::string Person::ReadClipboard() {
  const Atom property = XInternAtom(display_, "DESK_CLIPBOARD", False);
  XConvertSelection(display_, XInternAtom(display_, "CLIPBOARD", False), XInternAtom(display_, "UTF8_STRING", False),
                    property, ClipboardWindow(), CurrentTime);
  XSync(display_, False);
  XEvent ev;
  // A SelectionNotify with property None means the owner refused or there was no owner.
  if (!WaitUntil([&] { return XCheckTypedWindowEvent(display_, ClipboardWindow(), SelectionNotify, &ev) != 0; }) ||
      ev.xselection.property == None)
    return {};
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string text;
  // Deleting on read (True) removes the property, so the next read starts clean.
  if (XGetWindowProperty(display_, ClipboardWindow(), property, 0, 65536, True, AnyPropertyType, &type, &format, &items,
                         &after, &data) == Success &&
      data != nullptr)
    text.assign(reinterpret_cast<char*>(data), items);
  if (data != nullptr) XFree(data);
  return text;
}

void Desk::SetUp() {
  server_ = std::make_unique<xvfbtest::XvfbServer>(width_, height_);
  if (!server_->Installed()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_FALSE(server_->Name().empty()) << "Xvfb did not start";
  setenv("DISPLAY", server_->Name().c_str(), 1);
  unsetenv("FERROWICK_UI");
  // Any backend other than TX11Backend makes the test skip rather than fail.
  backend_ = dynamic_cast<platform::ui::TX11Backend*>(&platform::ui::Backend());
  if (backend_ == nullptr) GTEST_SKIP() << "another backend was chosen earlier in this process";
  // The handler ends the application's loops on any message, so a post from the person's thread
  // unblocks a modal form.
  rescue_ = platform::win::AllocateHWnd([](platform::win::HWND, platform::win::UINT, platform::win::WPARAM,
                                           platform::win::LPARAM) -> platform::win::LRESULT {
    platform::ui::Application().Terminate();
    return 0;
  });
  ASSERT_NE(rescue_, 0u);
}

void Desk::TearDown() {
  // The thread is joined before the rescue window is destroyed, because the thread may still post
  // to it.
  if (person_.joinable()) person_.join();
  if (rescue_ != 0) platform::win::DestroyWindow(rescue_);
}

bool Desk::Until(const std::function<bool()>& done) {
  return platform::win::WaitPumping([&] {
    // Messages are pumped inside the wait, so forms stay live while the condition is polled.
    platform::ui::Application().ProcessMessages();
    return done();
  }, 20000);
}

void Desk::Act(std::function<bool(Person&)> script) {
  // Any earlier script is joined first, which keeps to one script at a time.
  if (person_.joinable()) person_.join();
  ok_ = false;
  // The display name and the rescue handle are copied in, so the thread reads no fixture members
  // except ok_.
  person_ = std::thread([this, script = std::move(script), name = server_->Name(), rescue = rescue_] {
    bool ok = false;
    try {
      Person person(name);
      ok = script(person);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the person's script threw: " << e.what();
    }
    ok_ = ok;
    // Only a failed or throwing script posts to the rescue window; a successful one leaves the
    // loops running.
    if (!ok) platform::win::PostMessage(rescue, platform::win::WM_USER, 0, 0);
  });
}

bool Desk::Acted() {
  if (person_.joinable()) person_.join();
  return ok_;
}

bool Desk::Perform(std::function<bool(Person&)> script) {
  std::atomic<bool> done{false};
  Act([&done, script = std::move(script)](Person& p) {
    const bool ok = script(p);
    // done is set only when the script returns normally.
    done = true;
    return ok;
  });
  // Pumps the forms on this thread while the script drives them; Acted then joins the thread and
  // reports the result.
  Until([&] { return done.load(); });
  return Acted();
}

}  // namespace desk
