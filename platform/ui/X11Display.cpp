/*
 * Opens an Xlib display connection, creates managed top-level windows and override-redirect
 * popups, and turns the server's events into TX11Event values through NextEvent. The display keeps
 * a map from window ids to the TX11Window objects it created. Each window calls back into its
 * display for drawing, capture and the connection's state. Every window and display method that
 * talks to the server first checks alive_, which the I/O error handler clears when the connection
 * is lost. Windows must be destroyed before their display. The clipboard is created on first use
 * and sees each event before the window lookup does.
 */
#include "platform/ui/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/os/Files.h"
#include "platform/os/Text.h"
#include "platform/ui/Colors.h"

namespace platform::ui {

namespace {

// Xlib keeps one error handler per process, so this counter is shared by every display; ErrorCount
// only reads it.
std::atomic<uint32_t> gErrors{0};

// Protocol errors (a window gone meanwhile, a bad request) are counted, not
// fatal.
int OnXError(Display*, XErrorEvent*) {
  // Returning instead of exiting lets Xlib carry on after the error. Callers can Sync and then
  // compare ErrorCount with an earlier value.
  ++gErrors;
  return 0;
}

// A lost connection marks the display dead instead of ending the process.
void OnIoErrorExit(Display*, void* alive) { *static_cast<bool*>(alive) = false; }

// These classes store the display as void*; this cast restores the Xlib type at each use.
Display* Dpy(void* d) { return static_cast<Display*>(d); }

// Two presses make a double click when they come within 500 ms and at most 4 pixels apart on each
// axis. For example, presses at (10,10) at t=1000 and (13,7) at t=1400 qualify; a second press at
// (15,10) does not.
constexpr uint64_t kDoubleClickMs = 500;
constexpr int kDoubleClickSlop = 4;

// Shift of the lowest set bit of a colour mask and the channel's width.
struct MaskShift {
  // A zero mask leaves Shift and Bits at 0. Put then yields 0 for any 8-bit value, and Get yields
  // 0 as well.
  int Shift = 0;
  int Bits = 0;
  explicit MaskShift(unsigned long mask) {
    if (mask == 0) return;
    while ((mask & 1) == 0) {
      mask >>= 1;
      ++Shift;
    }
    while ((mask & 1) != 0) {
      mask >>= 1;
      ++Bits;
    }
  }
  // Scales an 8-bit channel value to the mask's width and position. For the 565 red mask 0xF800
  // (Shift 11, Bits 5), Put(200) = (200>>3)<<11 = 25<<11. For 0xFF0000 it is simply v<<16. Wider
  // channels get their low bits left at zero.
  unsigned long Put(unsigned v) const {
    return Bits >= 8 ? static_cast<unsigned long>(v) << (Shift + Bits - 8)
                     : static_cast<unsigned long>(v >> (8 - Bits)) << Shift;
  }
  // Does the reverse of Put. With mask 0xF800, (pixel>>11)&31 = 25 becomes 25<<3 = 200. Channels
  // wider than 8 bits keep their top 8.
  unsigned Get(unsigned long pixel) const {
    const unsigned long v = (pixel >> Shift) & ((1ul << Bits) - 1);
    return Bits >= 8 ? static_cast<unsigned>(v >> (Bits - 8)) : static_cast<unsigned>(v << (8 - Bits));
  }
};

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr long kMwmFunctions = 1;
// The flags word says which of the following fields are valid. Here that is the functions and
// decorations fields.
constexpr long kMwmDecorations = 2;
// Function bits go in the second long of the property.
constexpr long kMwmFuncResize = 2;
constexpr long kMwmFuncMove = 4;
constexpr long kMwmFuncMinimize = 8;
constexpr long kMwmFuncMaximize = 16;
constexpr long kMwmFuncClose = 32;
// Decoration bits go in the third long. A zero there asks for no decorations at all.
constexpr long kMwmDecorBorder = 2;
constexpr long kMwmDecorResize = 4;
constexpr long kMwmDecorTitle = 8;
constexpr long kMwmDecorMenu = 16;
constexpr long kMwmDecorMinimize = 32;
constexpr long kMwmDecorMaximize = 64;

// Up to max 32-bit items of a property of the given type; empty when the
// window lacks it.
std::vector<unsigned long> ReadLongs(Display* d, Window w, const char* property, Atom type, long max) {
  Atom actual = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  // Reads from offset 0 up to max 32-bit units without deleting the property. The call counts only
  // when the stored type matches. Xlib returns format-32 data as an array of C longs, which is why
  // it is read as unsigned long. Items beyond max are silently left out.
  if (XGetWindowProperty(d, w, XInternAtom(d, property, False), 0, max, False, type, &actual, &format, &items,
                         &after, &data) == Success &&
      data != nullptr && actual == type && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    out.assign(values, values + items);
  }
  // Xlib may allocate data even when the type does not match, so it is freed whatever the outcome.
  if (data != nullptr) XFree(data);
  return out;
}

// Sets a property to a list of atoms; an empty list deletes it.
void SetAtoms(Display* d, Window w, const char* property, const std::vector<const char*>& names) {
  std::vector<Atom> atoms;
  for (const char* name : names) atoms.push_back(XInternAtom(d, name, False));
  // With no atoms, the property is removed rather than written with zero length.
  if (atoms.empty()) {
    XDeleteProperty(d, w, XInternAtom(d, property, False));
    return;
  }
  // Format 32 expects long-sized entries, which Atom is.
  XChangeProperty(d, w, XInternAtom(d, property, False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
}

// X reports the state from just before the event. A press of the left button therefore lacks
// ssLeft, and its release carries it. Mod1 is taken as Alt.
TShiftState ShiftOf(unsigned state) {
  TShiftState s = 0;
  if ((state & ShiftMask) != 0) s |= ssShift;
  if ((state & ControlMask) != 0) s |= ssCtrl;
  if ((state & Mod1Mask) != 0) s |= ssAlt;
  if ((state & Button1Mask) != 0) s |= ssLeft;
  if ((state & Button2Mask) != 0) s |= ssMiddle;
  if ((state & Button3Mask) != 0) s |= ssRight;
  return s;
}

}  // namespace

// Maps a keysym to a Windows-style virtual key, or 0 when none applies. Lower-case letters become
// capitals, so 'a' and 'A' give the same key. F1..F24 map onto 0x70..0x87; for example, XK_F5
// gives 0x74.
uint16_t VirtualKeyOfKeysym(unsigned long ks) {
  if (ks >= 'a' && ks <= 'z') return static_cast<uint16_t>(ks - 'a' + 'A');
  if ((ks >= 'A' && ks <= 'Z') || (ks >= '0' && ks <= '9')) return static_cast<uint16_t>(ks);
  if (ks >= XK_F1 && ks <= XK_F24) return static_cast<uint16_t>(0x70 + (ks - XK_F1));
  switch (ks) {
    case XK_BackSpace: return VK_BACK;
    // Shift+Tab arrives as ISO_Left_Tab and still counts as Tab.
    case XK_Tab:
    case XK_ISO_Left_Tab: return VK_TAB;
    case XK_Return:
    case XK_KP_Enter: return VK_RETURN;
    case XK_Shift_L:
    case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R: return VK_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R: return VK_MENU;
    case XK_Escape: return VK_ESCAPE;
    case XK_space: return VK_SPACE;
    case XK_Prior: return VK_PRIOR;
    case XK_Next: return VK_NEXT;
    case XK_End: return VK_END;
    case XK_Home: return VK_HOME;
    case XK_Left: return VK_LEFT;
    case XK_Up: return VK_UP;
    case XK_Right: return VK_RIGHT;
    case XK_Down: return VK_DOWN;
    case XK_Delete: return VK_DELETE;
    case XK_Insert: return VK_INSERT;
    default: return 0;
  }
}

// Returns the Unicode code point a keysym types, or 0 for none. Latin-1 keysyms equal their code
// points. Keysyms from 0x1000100 upward carry a code point plus 0x1000000. The legacy Cyrillic
// keysyms go through the tables below.
char32_t UnicodeOfKeysym(unsigned long ks) {
  // Cyrillic symbols 0x6c0..0x6df run in the order of KOI8-R; capitals
  // follow 0x20 higher.
  static constexpr char16_t kKoi8Order[32] = {
      0x44E, 0x430, 0x431, 0x446, 0x434, 0x435, 0x444, 0x433, 0x445, 0x438, 0x439, 0x43A, 0x43B, 0x43C, 0x43D, 0x43E,
      0x43F, 0x44F, 0x440, 0x441, 0x442, 0x443, 0x436, 0x432, 0x44C, 0x44B, 0x437, 0x448, 0x44D, 0x449, 0x447, 0x44A};
  // 0x6a1..0x6af: the other Cyrillic letters, capitals 0x10 higher.
  static constexpr char16_t kCyrillicOther[15] = {0x452, 0x453, 0x451, 0x454, 0x455, 0x456, 0x457, 0x458,
                                                  0x459, 0x45A, 0x45B, 0x45C, 0x491, 0x45E, 0x45F};
  static constexpr char16_t kCyrillicOtherCapital[15] = {0x402, 0x403, 0x401, 0x404, 0x405, 0x406, 0x407, 0x408,
                                                         0x409, 0x40A, 0x40B, 0x40C, 0x490, 0x40E, 0x40F};
  // Keysyms 0x7F..0x9F are not taken here and end as 0.
  if ((ks >= 0x20 && ks <= 0x7E) || (ks >= 0xA0 && ks <= 0xFF)) return static_cast<char32_t>(ks);
  // For example, 0x100263A gives 0x263A. Code points below 0x100 already have Latin-1 keysyms.
  if (ks >= 0x1000100 && ks <= 0x110FFFF) return static_cast<char32_t>(ks - 0x1000000);
  // The table index is the keysym's offset, so 0x6C1 takes entry 1. The capital 0x6E1 takes the
  // same entry minus 0x20.
  if (ks >= 0x6C0 && ks <= 0x6DF) return kKoi8Order[ks - 0x6C0];
  if (ks >= 0x6E0 && ks <= 0x6FF) return static_cast<char32_t>(kKoi8Order[ks - 0x6E0] - 0x20);
  if (ks >= 0x6A1 && ks <= 0x6AF) return kCyrillicOther[ks - 0x6A1];
  if (ks >= 0x6B1 && ks <= 0x6BF) return kCyrillicOtherCapital[ks - 0x6B1];
  if (ks == 0x6B0) return 0x2116;  // numero sign
  // Keypad digits and operators type the same characters as the main keys.
  if (ks >= XK_KP_0 && ks <= XK_KP_9) return static_cast<char32_t>('0' + (ks - XK_KP_0));
  switch (ks) {
    case XK_KP_Space: return ' ';
    case XK_KP_Multiply: return '*';
    case XK_KP_Add: return '+';
    case XK_KP_Subtract: return '-';
    case XK_KP_Decimal: return '.';
    case XK_KP_Divide: return '/';
    case XK_KP_Equal: return '=';
    case XK_EuroSign: return 0x20AC;
    default: return 0;
  }
}

// ---- window ----

TX11Window::~TX11Window() {
  // Taking the id out of the map first means NextEvent drops any later events for it. Once the
  // connection is lost, no requests are sent.
  display_.windows_.erase(id_);
  if (display_.alive_) {
    // ReleaseInput also clears grabbed_ and ungrabs the pointer and keyboard before the window
    // goes.
    if (grabbed_) ReleaseInput();
    XDestroyWindow(Dpy(display_.display_), id_);
    // The flush sends the destroy now, not at the next event read.
    XFlush(Dpy(display_.display_));
  }
}

// _NET_WM_NAME carries the UTF-8 title for managers that read it. XStoreName fills the older
// WM_NAME.
void TX11Window::SetTitle(std::string_view cp1251) {
  if (!display_.alive_) return;
  Display* d = Dpy(display_.display_);
  const std::string utf8 = platform::os::Cp1251ToUtf8(cp1251);
  const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8String = XInternAtom(d, "UTF8_STRING", False);
  XChangeProperty(d, id_, netName, utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
  // The old property holds Latin-1 at most: other letters become '?'.
  std::string latin;
  for (char c : cp1251) latin += static_cast<unsigned char>(c) < 0x80 ? c : '?';
  XStoreName(d, id_, latin.c_str());
}

void TX11Window::SetBounds(const TRect& requested) {
  // Width and height are clamped to at least 1. Requested {10,10,10,5} becomes {10,10,11,11}.
  const TRect b{requested.Left, requested.Top, requested.Left + std::max(1, requested.Width()),
                requested.Top + std::max(1, requested.Height())};
  // Unchanged bounds send no request and so cause no ConfigureNotify.
  if (!display_.alive_ || b == bounds_) return;
  const bool resized = b.Width() != bounds_.Width() || b.Height() != bounds_.Height();
  bounds_ = b;
  // A fixed size must allow the new size before the manager sees it.
  if (resized && hints_.Fixed) WriteNormalHints();
  // Stores the serial the move/resize request is about to get. NextEvent drops real
  // ConfigureNotify events older than it, so positions from earlier requests cannot overwrite
  // bounds_.
  moveSerial_ = NextRequest(Dpy(display_.display_));
  XMoveResizeWindow(Dpy(display_.display_), id_, b.Left, b.Top, static_cast<unsigned>(std::max(1, b.Width())),
                    static_cast<unsigned>(std::max(1, b.Height())));
}

void TX11Window::Show() {
  if (!display_.alive_ || mapped_) return;
  mapped_ = true;
  XMapRaised(Dpy(display_.display_), id_);
}

// mapped_ is set even when the window is already mapped. Show and Hide rely on it staying in step.
void TX11Window::Activate() {
  if (!display_.alive_) return;
  Display* d = Dpy(display_.display_);
  mapped_ = true;
  // Mapping asks a window manager to restore a minimised window; without
  // one it maps and raises.
  XMapRaised(d, id_);
  // Without a manager that supports _NET_ACTIVE_WINDOW, the window takes the focus directly. That
  // only happens when the window is viewable, since focusing an unviewable window is a protocol
  // error.
  if (display_.ManagerSupports("_NET_ACTIVE_WINDOW")) {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = id_;
    ev.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 1;  // from an application
    // The time of the last press by the user, from NextEvent, lets the manager weigh the request
    // against newer user input.
    ev.xclient.data.l[1] = static_cast<long>(display_.lastUserTime_);
    // The currently focused window is named only when it is one of this display's windows;
    // otherwise 0 is sent.
    ev.xclient.data.l[2] = display_.windows_.count(focus) != 0 ? static_cast<long>(focus) : 0;
    // Requests addressed to the window manager go to the root window with the substructure masks.
    XSendEvent(d, RootWindow(d, DefaultScreen(d)), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  } else {
    XWindowAttributes attrs;
    if (XGetWindowAttributes(d, id_, &attrs) && attrs.map_state == IsViewable)
      XSetInputFocus(d, id_, RevertToParent, CurrentTime);
  }
  XFlush(d);
}

void TX11Window::SetManagerHints(const TX11ManagerHints& hints) {
  // Repeating the same hints does nothing. The first call always writes them.
  if (!display_.alive_ || (hintsSet_ && hints == hints_)) return;
  const bool fixedChanged = !hintsSet_ || hints.Fixed != hints_.Fixed;
  hints_ = hints;
  hintsSet_ = true;
  Display* d = Dpy(display_.display_);
  // Moving is always allowed; the other functions follow the hints. For example, Fixed with only
  // Close and Decorated gives functions 4|32 = 36 and decorations 2|8|16 = 26.
  long motif[5] = {kMwmFunctions | kMwmDecorations, kMwmFuncMove, 0, 0, 0};
  if (!hints.Fixed) motif[1] |= kMwmFuncResize;
  if (hints.Minimize) motif[1] |= kMwmFuncMinimize;
  if (hints.Maximize) motif[1] |= kMwmFuncMaximize;
  if (hints.Close) motif[1] |= kMwmFuncClose;
  if (hints.Decorated) {
    motif[2] = kMwmDecorBorder | kMwmDecorTitle | kMwmDecorMenu;
    if (!hints.Fixed) motif[2] |= kMwmDecorResize;
    if (hints.Minimize) motif[2] |= kMwmDecorMinimize;
    if (hints.Maximize) motif[2] |= kMwmDecorMaximize;
  }
  const Atom motifAtom = XInternAtom(d, "_MOTIF_WM_HINTS", False);
  XChangeProperty(d, id_, motifAtom, motifAtom, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(motif),
                  5);
  SetAtoms(d, id_, "_NET_WM_WINDOW_TYPE",
           {hints.Dialog ? "_NET_WM_WINDOW_TYPE_DIALOG" : "_NET_WM_WINDOW_TYPE_NORMAL"});
  // A zero TransientFor deletes the property, so a parent set earlier is cleared.
  if (hints.TransientFor != 0)
    XSetTransientForHint(d, id_, hints.TransientFor);
  else
    XDeleteProperty(d, id_, XA_WM_TRANSIENT_FOR);
  // The manager owns the state of a mapped window.
  if (!mapped_) {
    // An empty list deletes _NET_WM_STATE, removing an earlier modal flag.
    SetAtoms(d, id_, "_NET_WM_STATE",
             hints.Modal ? std::vector<const char*>{"_NET_WM_STATE_MODAL"} : std::vector<const char*>{});
  }
  // Of these hints, the size hints depend only on Fixed, so they are rewritten only when Fixed
  // changes or on the first call.
  if (fixedChanged) WriteNormalHints();
}

// A positive dock size puts the window in tray-icon mode. Repaint, WriteNormalHints,
// ConfigureNotify and ReparentNotify all check for it. Clamping to 1 keeps the mode on even for
// zero input.
void TX11Window::SetDockSize(int width, int height) {
  dockWidth_ = std::max(1, width);
  dockHeight_ = std::max(1, height);
  WriteNormalHints();
  Repaint();
}

// Position and size as asked for (placed there even under a window
// manager), a fixed size as minimum = maximum, a tray icon's size as its
// minimum and base size.
void TX11Window::WriteNormalHints() {
  if (!display_.alive_) return;
  XSizeHints hints{};
  hints.flags = USPosition | USSize;
  hints.x = bounds_.Left;
  hints.y = bounds_.Top;
  hints.width = bounds_.Width();
  hints.height = bounds_.Height();
  // Tray-icon sizes win over Fixed. A 22x22 dock size gives a 22x22 minimum and base size, and no
  // maximum.
  if (dockWidth_ > 0) {
    hints.flags |= PMinSize | PBaseSize;
    hints.min_width = hints.base_width = dockWidth_;
    hints.min_height = hints.base_height = dockHeight_;
  } else if (hints_.Fixed) {
    hints.flags |= PMinSize | PMaxSize;
    hints.min_width = hints.max_width = bounds_.Width();
    hints.min_height = hints.max_height = bounds_.Height();
  }
  XSetWMNormalHints(Dpy(display_.display_), id_, &hints);
}

void TX11Window::Hide() {
  if (!display_.alive_ || !mapped_) return;
  mapped_ = false;
  XUnmapWindow(Dpy(display_.display_), id_);
}

// XIconifyWindow only sends the request to the manager. A true result means it was sent, not that
// the window is minimised yet.
bool TX11Window::Iconify() {
  if (!display_.alive_ || !mapped_) return false;
  Display* d = Dpy(display_.display_);
  return XIconifyWindow(d, id_, DefaultScreen(d)) != 0;
}

// Repaint, and later Expose events, draw from shown_.
void TX11Window::Present(const TBitmap& bitmap) {
  shown_.Assign(&bitmap);
  Repaint();
}

void TX11Window::Repaint() {
  if (!display_.alive_ || shown_.Empty()) return;
  // An ordinary window draws the bitmap at its top-left corner.
  if (dockWidth_ == 0) {
    display_.PutBitmap(id_, shown_);
    return;
  }
  // A tray icon: centred in the size its tray gave it.
  XClearWindow(Dpy(display_.display_), id_);
  // For example, a 16x16 bitmap in a 24x24 icon goes to (4,4). A larger bitmap gets negative
  // offsets and is clipped.
  display_.PutBitmap(id_, shown_, (bounds_.Width() - shown_.Width()) / 2, (bounds_.Height() - shown_.Height()) / 2);
}

bool TX11Window::SetShape(const TRegion* region) {
  if (!display_.alive_) return false;
  Display* d = Dpy(display_.display_);
  int eventBase = 0;
  int errorBase = 0;
  // Without the SHAPE extension, nothing is changed and false is returned.
  if (!XShapeQueryExtension(d, &eventBase, &errorBase)) return false;
  if (region == nullptr) {
    // A mask of None removes any earlier shape, restoring the full rectangle.
    XShapeCombineMask(d, id_, ShapeBounding, 0, 0, None, ShapeSet);
    return true;
  }
  std::vector<XRectangle> rects;
  for (const TRect& r : region->Rects())
    rects.push_back({static_cast<short>(r.Left), static_cast<short>(r.Top), static_cast<unsigned short>(r.Width()),
                     static_cast<unsigned short>(r.Height())});
  // YXBanded tells the server the rectangles are sorted in y-x bands, so Rects() must supply them
  // in that order. Coordinates are truncated to 16 bits.
  XShapeCombineRectangles(d, id_, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()), ShapeSet,
                          YXBanded);
  return true;
}

bool TX11Window::GrabInput() {
  if (!display_.alive_) return false;
  Display* d = Dpy(display_.display_);
  // owner_events False sends every pointer event to this window, with coordinates relative to it,
  // until ReleaseInput.
  const int pointer = XGrabPointer(d, id_, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                   GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  if (pointer != GrabSuccess) return false;
  // The keyboard is a help (Esc), not a need: a refusal keeps the menu.
  XGrabKeyboard(d, id_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  grabbed_ = true;
  XFlush(d);
  return true;
}

void TX11Window::ReleaseInput() {
  if (!grabbed_ || !display_.alive_) return;
  grabbed_ = false;
  Display* d = Dpy(display_.display_);
  XUngrabPointer(d, CurrentTime);
  XUngrabKeyboard(d, CurrentTime);
  XFlush(d);
}

bool TX11Window::Capture(TBitmap& out) const {
  if (!display_.alive_) return false;
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(Dpy(display_.display_), id_, &attrs)) return false;
  // The size is taken from the server, not from bounds_.
  return display_.CaptureDrawable(id_, {0, 0, attrs.width, attrs.height}, out);
}

// ---- display ----

TX11Display::TX11Display(const std::string& name) {
  // Installed before the connection opens, so errors during setup are counted too.
  XSetErrorHandler(OnXError);
  display_ = XOpenDisplay(name.empty() ? nullptr : name.c_str());
  if (display_ == nullptr) {
    const char* fromEnvironment = std::getenv("DISPLAY");
    // The message names $DISPLAY when no name was given.
    const std::string shown = !name.empty() ? name : fromEnvironment != nullptr ? fromEnvironment : "";
    throw EX11Error("cannot open X display \"" + shown + "\"");
  }
  Display* d = Dpy(display_);
  // After a lost connection, alive_ turns false. Methods that check it then return without
  // touching the server.
  XSetIOErrorExitHandler(d, OnIoErrorExit, &alive_);
  deleteAtom_ = XInternAtom(d, "WM_DELETE_WINDOW", False);
  protocolsAtom_ = XInternAtom(d, "WM_PROTOCOLS", False);
  // A new tray announces itself on the root window to its structure
  // listeners.
  managerAtom_ = XInternAtom(d, "MANAGER", False);
  XSelectInput(d, RootWindow(d, DefaultScreen(d)), StructureNotifyMask);
}

// The clipboard still uses the connection, so it goes before the close.
TX11Display::~TX11Display() {
  // Windows still alive keep a reference to this display; they must go
  // first (their owners hold them).
  clipboard_.reset();
  // The connection is closed even after it was lost.
  XCloseDisplay(Dpy(display_));
}

// Until this first call, NextEvent passes no events to a clipboard.
TX11Clipboard& TX11Display::Clipboard() {
  if (clipboard_ == nullptr) clipboard_ = std::make_unique<TX11Clipboard>(display_);
  return *clipboard_;
}

// The count covers all displays in the process, not just this one.
uint32_t TX11Display::ErrorCount() const { return gErrors.load(); }

std::unique_ptr<TX11Window> TX11Display::CreateWindow(const TRect& bounds, std::string_view cp1251Title) {
  if (!alive_) throw EX11Error("X display connection lost");
  Display* d = Dpy(display_);
  const int screen = DefaultScreen(d);
  const Window w = XCreateSimpleWindow(d, RootWindow(d, screen), bounds.Left, bounds.Top,
                                       static_cast<unsigned>(std::max(1, bounds.Width())),
                                       static_cast<unsigned>(std::max(1, bounds.Height())), 0, 0,
                                       static_cast<unsigned long>(ColorToRGB(clBtnFace) & 0xFFFFFF));
  XSelectInput(d, w,
               ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                   KeyReleaseMask | StructureNotifyMask | FocusChangeMask | EnterWindowMask | LeaveWindowMask);
  // With WM_DELETE_WINDOW, the close button arrives as a ClientMessage that NextEvent turns into
  // CloseRequest, rather than the client being disconnected.
  Atom protocols[] = {static_cast<Atom>(deleteAtom_)};
  XSetWMProtocols(d, w, protocols, 1);
  SetClassAndInput(w);
  std::unique_ptr<TX11Window> window(new TX11Window(*this, w, bounds));
  // Registering the id lets NextEvent route the new window's events. WriteNormalHints needs the
  // bounds the constructor stored.
  windows_[w] = window.get();
  window->WriteNormalHints();
  window->SetTitle(cp1251Title);
  return window;
}

std::unique_ptr<TX11Window> TX11Display::CreatePopup(const TRect& bounds) {
  if (!alive_) throw EX11Error("X display connection lost");
  Display* d = Dpy(display_);
  const int screen = DefaultScreen(d);
  XSetWindowAttributes attrs{};
  // Override-redirect keeps the window manager out: no frame, no placement and no close protocol.
  // The event mask has no focus changes.
  attrs.override_redirect = True;
  attrs.background_pixel = static_cast<unsigned long>(ColorToRGB(clInfoBk) & 0xFFFFFF);
  attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                     KeyReleaseMask | StructureNotifyMask | EnterWindowMask | LeaveWindowMask;
  const Window w = XCreateWindow(d, RootWindow(d, screen), bounds.Left, bounds.Top,
                                 static_cast<unsigned>(std::max(1, bounds.Width())),
                                 static_cast<unsigned>(std::max(1, bounds.Height())), 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attrs);
  SetClassAndInput(w);
  std::unique_ptr<TX11Window> window(new TX11Window(*this, w, bounds));
  windows_[w] = window.get();
  return window;
}

// The class is the program's file name (instance) and the same capitalised
// (class); the window takes the focus when the manager gives it.
void TX11Display::SetClassAndInput(uint64_t window) {
  Display* d = Dpy(display_);
  XWMHints input{};
  input.flags = InputHint | StateHint;
  input.input = True;
  input.initial_state = NormalState;
  XSetWMHints(d, window, &input);
  const std::string path = platform::os::ProgramPath();
  // find_last_of gives npos when there is no '/', and npos+1 wraps to 0, so the whole path is
  // used. "/usr/bin/editor" gives instance "editor" and class "Editor".
  std::string name = path.substr(path.find_last_of('/') + 1);
  // A path ending in '/' yields an empty name.
  if (name.empty()) name = "program";
  std::string klass = name;
  if (klass[0] >= 'a' && klass[0] <= 'z') klass[0] = static_cast<char>(klass[0] - 'a' + 'A');
  // XClassHint takes non-const char*. Both strings outlive the call.
  XClassHint hint{name.data(), klass.data()};
  XSetClassHint(d, window, &hint);
}

// A manager that runs names its check window on the root and on that window
// itself; what it supports it lists in _NET_SUPPORTED.
bool TX11Display::ManagerSupports(const char* hint) {
  Display* d = Dpy(display_);
  const Window root = RootWindow(d, DefaultScreen(d));
  const std::vector<unsigned long> check = ReadLongs(d, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
  // The check window must name itself. Otherwise the root's property may be left from a manager
  // that is gone, and support is denied.
  if (check.empty() || ReadLongs(d, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1) != check) return false;
  const Atom wanted = XInternAtom(d, hint, False);
  // Up to 4096 atoms are read; any beyond that are not searched. Each call makes several round
  // trips.
  for (unsigned long atom : ReadLongs(d, root, "_NET_SUPPORTED", XA_ATOM, 4096))
    if (atom == wanted) return true;
  return false;
}

uint64_t TX11Display::TrayAtom() const {
  Display* d = Dpy(display_);
  // Screen 0 gives "_NET_SYSTEM_TRAY_S0". TrayAvailable and DockInTray build the same name.
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(d));
  return XInternAtom(d, name.c_str(), False);
}

void TX11Display::Flush() {
  if (alive_) XFlush(Dpy(display_));
}

void TX11Display::Sync() {
  // Unlike Flush, this waits until the server has handled every request. Errors from those
  // requests have then reached OnXError.
  if (alive_) XSync(Dpy(display_), False);
}

TRect TX11Display::ScreenRect() const {
  Display* d = Dpy(display_);
  const int screen = DefaultScreen(d);
  return {0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)};
}

bool TX11Display::CaptureScreen(TBitmap& out) const {
  if (!alive_) return false;
  return CaptureDrawable(RootWindow(Dpy(display_), DefaultScreen(Dpy(display_))), ScreenRect(), out);
}

// Pixels are read as B,G,R in the first three bytes, whatever BytesPerPixel is; a fourth byte is
// ignored. On a visual with masks 0xFF0000/0xFF00/0xFF, bytes 10 20 30 become pixel 0x302010.
void TX11Display::PutBitmap(uint64_t drawable, const TBitmap& bitmap, int x, int y) {
  Display* d = Dpy(display_);
  const int screen = DefaultScreen(d);
  Visual* visual = DefaultVisual(d, screen);
  const int depth = DefaultDepth(d, screen);
  const int w = bitmap.Width();
  const int h = bitmap.Height();
  // Each pixel takes 4 bytes in the buffer, matching the 32-bit pad and w*4 bytes per line given
  // to XCreateImage.
  std::vector<char> data(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  XImage* image = XCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, 0, data.data(),
                               static_cast<unsigned>(w), static_cast<unsigned>(h), 32, w * 4);
  // On failure nothing is drawn, and the vector frees its buffer.
  if (image == nullptr) return;
  const MaskShift red(visual->red_mask);
  const MaskShift green(visual->green_mask);
  const MaskShift blue(visual->blue_mask);
  const int bpp = bitmap.BytesPerPixel();
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = row + x * bpp;
      XPutPixel(image, x, y, red.Put(p[2]) | green.Put(p[1]) | blue.Put(p[0]));
    }
  }
  GC gc = XCreateGC(d, drawable, 0, nullptr);
  XPutImage(d, drawable, gc, image, 0, 0, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
  XFreeGC(d, gc);
  // Without this, XDestroyImage would free the buffer, and the vector would free it a second time.
  image->data = nullptr;  // owned by the vector
  XDestroyImage(image);
  XFlush(d);
}

bool TX11Display::CaptureDrawable(uint64_t drawable, const TRect& area, TBitmap& out) const {
  // Empty or negative areas are refused before any request.
  if (area.Width() <= 0 || area.Height() <= 0) return false;
  Display* d = Dpy(display_);
  XImage* image = XGetImage(d, drawable, area.Left, area.Top, static_cast<unsigned>(area.Width()),
                            static_cast<unsigned>(area.Height()), AllPlanes, ZPixmap);
  // XGetImage fails, for example, for an area outside the drawable. The protocol error also lands
  // in the error count.
  if (image == nullptr) return false;
  const MaskShift red(image->red_mask);
  const MaskShift green(image->green_mask);
  const MaskShift blue(image->blue_mask);
  out.Clear();
  // The result is always 24-bit in B,G,R byte order, the same order PutBitmap reads.
  out.SetPixelFormat(TPixelFormat::pf24bit);
  out.SetSize(area.Width(), area.Height());
  for (int y = 0; y < area.Height(); ++y) {
    uint8_t* row = out.ScanLine(y);
    for (int x = 0; x < area.Width(); ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      row[3 * x] = static_cast<uint8_t>(blue.Get(pixel));
      row[3 * x + 1] = static_cast<uint8_t>(green.Get(pixel));
      row[3 * x + 2] = static_cast<uint8_t>(red.Get(pixel));
    }
  }
  XDestroyImage(image);
  return true;
}

bool TX11Display::TrayAvailable() const {
  if (!alive_) return false;
  Display* d = Dpy(display_);
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(d));
  // A tray exists exactly when its selection has an owner.
  return XGetSelectionOwner(d, XInternAtom(d, name.c_str(), False)) != None;
}

bool TX11Display::DockInTray(const TX11Window& icon) {
  if (!alive_) return false;
  Display* d = Dpy(display_);
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(d));
  const Window tray = XGetSelectionOwner(d, XInternAtom(d, name.c_str(), False));
  if (tray == None) return false;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = tray;
  ev.xclient.message_type = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = CurrentTime;
  ev.xclient.data.l[1] = 0;  // SYSTEM_TRAY_REQUEST_DOCK
  ev.xclient.data.l[2] = static_cast<long>(icon.Id());
  // An empty event mask delivers the message to the client that created the tray window. True
  // means the request was sent; the docking itself shows later as ReparentNotify and
  // ConfigureNotify.
  XSendEvent(d, tray, False, NoEventMask, &ev);
  XFlush(d);
  return true;
}

std::optional<TX11Event> TX11Display::NextEvent(uint32_t timeoutMs) {
  Display* d = Dpy(display_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (alive_) {
    // XPending also flushes output. When the queue is empty, poll waits on the socket for the time
    // left, and the loop checks again. A timeout of 0 returns at once.
    if (XPending(d) == 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd pfd{ConnectionNumber(d), POLLIN, 0};
      // poll's result is not needed: an interruption or a wakeup just repeats the check.
      poll(&pfd, 1, static_cast<int>(left));
      continue;
    }
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type == MappingNotify) {
      // The keyboard's symbols changed: Xlib's copy must follow.
      XRefreshKeyboardMapping(&ev.xmapping);
      continue;
    }
    // A MANAGER message carries the selection atom in data.l[1]. Only the tray selection of this
    // screen counts. The TrayAppeared event names no window.
    if (ev.type == ClientMessage && ev.xclient.message_type == managerAtom_ &&
        static_cast<uint64_t>(ev.xclient.data.l[1]) == TrayAtom()) {
      TX11Event tray;
      tray.Type = TX11Event::Kind::TrayAppeared;
      return tray;
    }
    // The clipboard gets first look, since its events go to its own window.
    if (clipboard_ != nullptr && clipboard_->Handle(&ev)) continue;
    auto it = windows_.find(ev.xany.window);
    // Events for windows not in the map, such as the root, are dropped.
    if (it == windows_.end()) continue;
    TX11Event out;
    out.Window = ev.xany.window;
    switch (ev.type) {
      case ButtonPress:
      case ButtonRelease: {
        const XButtonEvent& b = ev.xbutton;
        out.X = b.x;
        out.Y = b.y;
        out.Shift = ShiftOf(b.state);
        // Buttons 4 and 5 are the wheel. Dropping their release gives one MouseWheel per notch: +1
        // up, -1 down.
        if (b.button == Button4 || b.button == Button5) {
          if (ev.type == ButtonRelease) continue;
          out.Type = TX11Event::Kind::MouseWheel;
          out.Button = b.button == Button4 ? 1 : -1;
          return out;
        }
        // Side buttons above 3 are ignored.
        if (b.button > Button3) continue;
        // This time is sent with activation requests in Activate.
        if (ev.type == ButtonPress) lastUserTime_ = b.time;
        out.Button = static_cast<int>(b.button);
        if (ev.type == ButtonRelease) {
          out.Type = TX11Event::Kind::MouseUp;
          return out;
        }
        out.Type = TX11Event::Kind::MouseDown;
        // The time difference is unsigned, so a press stamped earlier than the stored one wraps to
        // a huge value and never counts as a double.
        out.Double = lastPressWindow_ == b.window && lastPressButton_ == out.Button &&
                     b.time - lastPressTime_ <= kDoubleClickMs && std::abs(b.x - lastPressX_) <= kDoubleClickSlop &&
                     std::abs(b.y - lastPressY_) <= kDoubleClickSlop;
        // A third press starts a new pair.
        lastPressWindow_ = out.Double ? 0 : b.window;
        lastPressButton_ = out.Button;
        lastPressTime_ = b.time;
        lastPressX_ = b.x;
        lastPressY_ = b.y;
        return out;
      }
      case MotionNotify:
        out.Type = TX11Event::Kind::MouseMove;
        out.X = ev.xmotion.x;
        out.Y = ev.xmotion.y;
        out.Shift = ShiftOf(ev.xmotion.state);
        return out;
      case EnterNotify:
      case LeaveNotify:
        out.Type = ev.type == EnterNotify ? TX11Event::Kind::MouseEnter : TX11Event::Kind::MouseLeave;
        out.X = ev.xcrossing.x;
        out.Y = ev.xcrossing.y;
        return out;
      case KeyPress:
      case KeyRelease: {
        char text[8] = {};
        KeySym keysym = NoSymbol;
        // XLookupString applies the modifiers to choose the keysym and returns the number of
        // Latin-1 bytes it typed.
        const int n = XLookupString(&ev.xkey, text, sizeof text, &keysym, nullptr);
        out.Type = ev.type == KeyPress ? TX11Event::Kind::KeyDown : TX11Event::Kind::KeyUp;
        if (ev.type == KeyPress) lastUserTime_ = ev.xkey.time;
        // For example, Ctrl+A gives keysym 'a', so Key is 'A'; Xlib's text is byte 0x01, which
        // becomes Char.
        out.Key = VirtualKeyOfKeysym(keysym);
        // A letter of another layout keeps the virtual key of its place on
        // the keyboard (the first layout's symbol there).
        if (out.Key == 0) out.Key = VirtualKeyOfKeysym(XLookupKeysym(&ev.xkey, 0));
        out.Shift = ShiftOf(ev.xkey.state);
        // Control characters (Enter, Esc, Backspace, Ctrl+letter) as Xlib
        // makes them; everything else from the symbol through Unicode, since
        // XLookupString knows Latin-1 only. Delete types nothing (its 0x7F
        // would land in an edit as text).
        if (n == 1 && static_cast<unsigned char>(text[0]) < 0x20) {
          out.Char = text[0];
        } else if (const char32_t cp = UnicodeOfKeysym(keysym); cp != 0) {
          // A code point with no CP1251 byte leaves Char at 0. The euro sign gives 0x88.
          const int byte = platform::os::detail::UnicodeToCp1251(cp);
          if (byte > 0) out.Char = static_cast<char>(byte);
        }
        // Keys that map to neither a virtual key nor a character, such as Caps Lock, produce no
        // event.
        if (out.Key == 0 && out.Char == 0) continue;
        return out;
      }
      case Expose:
        // A nonzero count means more Expose events for this window follow. Repainting once, on the
        // last of them, redraws the whole bitmap.
        if (ev.xexpose.count != 0) continue;
        it->second->Repaint();
        out.Type = TX11Event::Kind::Exposed;
        return out;
      case ConfigureNotify: {
        TX11Window& w = *it->second;
        // Our own earlier moves come back first: only the state after the
        // last one asked for is news.
        if (!ev.xconfigure.send_event && ev.xconfigure.serial < w.moveSerial_) continue;
        // Under a reparenting window manager the coordinates are relative
        // to its frame; the screen position is asked for.
        int x = ev.xconfigure.x;
        int y = ev.xconfigure.y;
        // Synthetic ConfigureNotify events already carry root coordinates, so only real ones are
        // translated, at the cost of a round trip.
        if (!ev.xconfigure.send_event) {
          Window child = None;
          if (!XTranslateCoordinates(d, ev.xconfigure.window, RootWindow(d, DefaultScreen(d)), 0, 0, &x, &y, &child))
            continue;
        }
        const TRect now{x, y, x + ev.xconfigure.width, y + ev.xconfigure.height};
        // An echo of the bounds already stored, such as one from SetBounds, produces no event.
        if (now == w.bounds_) continue;
        const bool resized = now.Width() != w.bounds_.Width() || now.Height() != w.bounds_.Height();
        w.bounds_ = now;
        // A tray icon is re-centred when its tray resizes it.
        if (resized && w.dockWidth_ > 0) w.Repaint();
        out.Type = TX11Event::Kind::Configured;
        out.X = x;
        out.Y = y;
        out.Width = ev.xconfigure.width;
        out.Height = ev.xconfigure.height;
        return out;
      }
      case ReparentNotify:
        // A tray icon back on the root: its tray went. Hidden until a new
        // tray docks it, rather than a stray window.
        if (it->second->dockWidth_ > 0 && ev.xreparent.parent == RootWindow(d, DefaultScreen(d)))
          XUnmapWindow(d, ev.xreparent.window);
        // Other reparenting, such as a manager framing the window, produces no event.
        continue;
      case FocusIn:
      case FocusOut:
        out.Type = ev.type == FocusIn ? TX11Event::Kind::GotFocus : TX11Event::Kind::LostFocus;
        // Grab marks focus changes caused by grabs, such as GrabInput's keyboard grab, as distinct
        // from real changes of focus.
        out.Grab = ev.xfocus.mode == NotifyGrab || ev.xfocus.mode == NotifyUngrab;
        return out;
      case ClientMessage:
        // Only WM_DELETE_WINDOW becomes CloseRequest; other protocol messages are dropped.
        if (ev.xclient.message_type == protocolsAtom_ &&
            static_cast<uint64_t>(ev.xclient.data.l[0]) == deleteAtom_) {
          out.Type = TX11Event::Kind::CloseRequest;
          return out;
        }
        continue;
      default:
        continue;
    }
  }
  return std::nullopt;
}

int TX11Display::ConnectionFd() const {
  // Once the connection is lost this returns -1, so a caller polling several descriptors can leave
  // this one out.
  return alive_ && display_ != nullptr ? ConnectionNumber(static_cast<Display*>(display_)) : -1;
}

}  // namespace platform::ui
