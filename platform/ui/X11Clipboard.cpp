/*
 * Holds the display's CLIPBOARD selection for the process, through an unmapped 1x1 window. Own
 * turns cp1251 text into UTF-8, claims the selection and keeps the text only if the claim held.
 * While owned, Read returns that kept text; otherwise it asks the owner for UTF8_STRING, then
 * STRING, and waits on the connection until a deadline. Handle must be given the display's events:
 * a SelectionClear drops the ownership and the text, and a SelectionRequest is answered by Answer.
 */
#include "platform/ui/X11Clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>

#include "platform/os/Text.h"

namespace platform::ui {

namespace {

Display* Dpy(void* d) { return static_cast<Display*>(d); }

// Latin-1 (STRING) to UTF-8.
std::string Latin1ToUtf8(std::string_view latin1) {
  std::string out;
  for (char c : latin1) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      // Two bytes for 0x80..0xFF: for example 0xE9 gives 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9.
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

// UTF-8 to Latin-1; other characters become '?'.
std::string Utf8ToLatin1(std::string_view utf8) {
  std::string out;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const long cp = platform::os::detail::DecodeUtf8(utf8.data(), utf8.size(), pos);
    // A negative result, or a code point above 0xFF, has no Latin-1 byte and becomes '?'.
    out += cp >= 0 && cp < 0x100 ? static_cast<char>(cp) : '?';
  }
  return out;
}

}  // namespace

TX11Clipboard::TX11Clipboard(void* display) : display_(display) {
  Display* d = Dpy(display_);
  window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(d, window_, PropertyChangeMask);
  clipboard_ = XInternAtom(d, "CLIPBOARD", False);
  utf8_ = XInternAtom(d, "UTF8_STRING", False);
  targets_ = XInternAtom(d, "TARGETS", False);
  property_ = XInternAtom(d, "FERROWICK_CLIPBOARD", False);
}

TX11Clipboard::~TX11Clipboard() { XDestroyWindow(Dpy(display_), window_); }

bool TX11Clipboard::Own(std::string_view cp1251) {
  std::string utf8 = platform::os::Cp1251ToUtf8(cp1251);
  // Too long: nothing is claimed, and the current ownership and text stay as they were.
  if (utf8.size() > kMaxBytes) return false;
  Display* d = Dpy(display_);
  XSetSelectionOwner(d, clipboard_, window_, CurrentTime);
  // The owner is read back rather than assumed. On a failed claim owned_ is false, so Read asks
  // the display instead of using the kept text.
  owned_ = XGetSelectionOwner(d, clipboard_) == window_;
  if (owned_) utf8Text_ = std::move(utf8);
  return owned_;
}

std::string TX11Clipboard::Read() {
  if (owned_) return platform::os::Utf8ToCp1251(utf8Text_);
  Display* d = Dpy(display_);
  if (XGetSelectionOwner(d, clipboard_) == None) return {};
  // One deadline covers both targets, so a whole Read waits at most kWaitMs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  for (const Atom target : {static_cast<Atom>(utf8_), XA_STRING}) {
    // Cleared first so that a leftover value from an earlier answer is not taken for this one.
    XDeleteProperty(d, window_, property_);
    XConvertSelection(d, clipboard_, target, property_, window_, CurrentTime);
    XFlush(d);
    XEvent ev;
    bool answered = false;
    while (!(answered = XCheckTypedWindowEvent(d, window_, SelectionNotify, &ev))) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      // Timing out returns empty at once, even when STRING has not been tried yet.
      if (left <= 0) return {};
      pollfd pfd{ConnectionNumber(d), POLLIN, 0};
      // Waits in slices of at most 20 ms, then checks the queue for the SelectionNotify again.
      poll(&pfd, 1, static_cast<int>(std::min<long long>(left, 20)));
    }
    if (ev.xselection.property == None) continue;  // the owner has no text of that kind
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so kMaxBytes/4 asks for at most kMaxBytes bytes.
    // Passing True deletes the property once it is read.
    const int got = XGetWindowProperty(d, window_, property_, 0, static_cast<long>(kMaxBytes / 4), True,
                                       AnyPropertyType, &type, &format, &items, &after, &data);
    std::string text;
    const bool usable =
        got == Success && data != nullptr && format == 8 && after == 0 && (type == utf8_ || type == XA_STRING);
    if (usable) text.assign(reinterpret_cast<const char*>(data), items);
    if (data != nullptr) XFree(data);
    if (!usable) return {};
    return platform::os::Utf8ToCp1251(type == utf8_ ? text : Latin1ToUtf8(text));
  }
  return {};
}

bool TX11Clipboard::Handle(const void* event) {
  const auto& ev = *static_cast<const XEvent*>(event);
  if (ev.type == SelectionClear && ev.xselectionclear.window == window_) {
    owned_ = false;
    utf8Text_.clear();
    return true;
  }
  if (ev.type == SelectionRequest && ev.xselectionrequest.owner == window_) {
    Answer(event);
    return true;
  }
  return false;
}

void TX11Clipboard::Answer(const void* request) {
  const XSelectionRequestEvent& r = static_cast<const XEvent*>(request)->xselectionrequest;
  Display* d = Dpy(display_);
  // Clients of the old protocol name no property: the target is used.
  const Atom property = r.property != None ? r.property : r.target;
  // Only CLIPBOARD requests are served, and only while owned; any other target is refused.
  bool given = owned_ && r.selection == clipboard_;
  if (given && r.target == targets_) {
    const Atom offered[] = {static_cast<Atom>(targets_), static_cast<Atom>(utf8_), XA_STRING};
    XChangeProperty(d, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offered), 3);
  } else if (given && (r.target == utf8_ || r.target == XA_STRING)) {
    const std::string text = r.target == utf8_ ? utf8Text_ : Utf8ToLatin1(utf8Text_);
    XChangeProperty(d, r.requestor, property, r.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  } else {
    given = false;
  }
  XEvent answer{};
  answer.xselection.type = SelectionNotify;
  answer.xselection.display = d;
  answer.xselection.requestor = r.requestor;
  answer.xselection.selection = r.selection;
  answer.xselection.target = r.target;
  // A None property tells the requestor that nothing was given.
  answer.xselection.property = given ? property : None;
  answer.xselection.time = r.time;
  XSendEvent(d, r.requestor, False, 0, &answer);
  XFlush(d);
}

}  // namespace platform::ui
