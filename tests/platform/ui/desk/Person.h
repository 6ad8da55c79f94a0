#pragma once
// A person at a private X display, for tests of the forms as people use
// them: an Xvfb server of the test's own, the process's X11 backend on it,
// and a person who sees the windows and types and clicks through XTest on
// a connection of their own, on a thread of their own (the forms' loops
// hold the test's thread while a modal form is open).

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/X11Backend.h"
#include "platform/win/Messages.h"
#include "tests/platform/ui/draw/XvfbServer.h"

struct _XDisplay;  // Xlib's Display

namespace desk {

// What a window shows: width x height pixels as 0xRRGGBB, row by row.
struct Snapshot {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;
  uint32_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
  bool operator==(const Snapshot&) const = default;
};

// Keyboard modifiers held around a key.
enum Modifier : unsigned { kShift = 1, kControl = 2, kAlt = 4 };

// Input and sight on a connection of its own; one thread at a time. Every
// wait is bounded (20 s).
class Person {
 public:
  explicit Person(const std::string& display);
  ~Person();
  Person(const Person&) = delete;
  Person& operator=(const Person&) = delete;

  _XDisplay* Native() const { return display_; }

  // The viewable window titled utf8Title at any depth of the tree (so also
  // inside a window manager's frame), waited for; 0 when none came.
  unsigned long WaitForWindow(const std::string& utf8Title);
  // Waits until no viewable window has that title; false when one still has.
  bool WaitGone(const std::string& utf8Title);
  // Waits until cond answers true, polling the display; false at the bound.
  bool WaitUntil(const std::function<bool()>& cond);

  // The topmost viewable child of the root at a point of a window (a
  // framed window's frame under a window manager); 0 for none.
  unsigned long WindowAt(unsigned long window, int x, int y);
  // Root coordinates of a window's top-left pixel.
  void Origin(unsigned long window, int& x, int& y);
  // Pointer input at window coordinates; the wheel turns notches up
  // (positive) or down.
  void MoveTo(unsigned long window, int x, int y);
  void Press(unsigned button = 1);
  void Release(unsigned button = 1);
  void Click(unsigned long window, int x, int y, unsigned button = 1);
  void DoubleClick(unsigned long window, int x, int y);
  void Wheel(unsigned long window, int x, int y, int notches);
  // A key with the given Modifier bits held; the key's symbol is put on a
  // spare key code when the keyboard has none for it (Cyrillic letters).
  void Key(unsigned long keysym, unsigned modifiers = 0);
  // Types UTF-8 text key by key.
  void Type(const std::string& utf8);
  // What the window shows now; empty when it cannot be read.
  Snapshot Snap(unsigned long window);

  // What a window manager reads and writes on a window: the 32-bit items
  // of a property (WM_STATE, _MOTIF_WM_HINTS, WM_TRANSIENT_FOR), and the
  // names of the atoms one lists (_NET_WM_WINDOW_TYPE, _NET_WM_STATE,
  // _NET_WM_ALLOWED_ACTIONS); empty when the window lacks it.
  std::vector<long> Longs(unsigned long window, const std::string& property);
  std::vector<std::string> Atoms(unsigned long window, const std::string& property);
  // Whether a's outermost window (its frame under a window manager) is
  // stacked above b's.
  bool StackedAbove(unsigned long a, unsigned long b);
  // The window holding the keyboard focus.
  unsigned long Focus();
  // Whether the window is viewable.
  bool Viewable(unsigned long window);
  // Asks the window manager to minimise the window, as a task bar does.
  void Minimise(unsigned long window);
  // The display's CLIPBOARD selection as another program uses it: owning
  // it with UTF-8 text, answering requests until one for text (UTF8_STRING
  // or STRING) was answered (false at the bound), and reading the owner's
  // text as UTF8_STRING ("" when none came).
  void OwnClipboard(const std::string& utf8);
  bool ServeClipboard();
  std::string ReadClipboard();

 private:
  unsigned char KeyCodeOf(unsigned long keysym);
  unsigned long ClipboardWindow();

  _XDisplay* display_ = nullptr;
  unsigned long clipboardWindow_ = 0;
  std::string clipboard_;
};

// The fixture: Xvfb of width x height, DISPLAY set to it and the X11
// backend chosen (the test skips where Xvfb is missing or another backend
// was chosen earlier in the process).
class Desk : public ::testing::Test {
 protected:
  explicit Desk(int width = 800, int height = 600) : width_(width), height_(height) {}
  void SetUp() override;
  void TearDown() override;

  platform::ui::TX11Backend& Backend() { return *backend_; }
  const std::string& DisplayName() const { return server_->Name(); }

  // Handles messages and X events on this (the GUI) thread until done
  // answers true; false at the bound (20 s).
  static bool Until(const std::function<bool()>& done);

  // Runs what a person does on a thread of their own. The script answers
  // whether all went as expected; when it did not, or when it throws, every
  // loop of the forms is ended (Application().Terminate()) so that a hung
  // modal form fails the test instead of holding it. One script at a time.
  void Act(std::function<bool(Person&)> script);
  // Waits for the script (bounded by the script's own waits) and answers
  // whether it went as expected.
  bool Acted();
  // Act, handling the forms on this thread until the script has ended;
  // whether it went as expected.
  bool Perform(std::function<bool(Person&)> script);

 private:
  int width_;
  int height_;
  std::unique_ptr<xvfbtest::XvfbServer> server_;
  platform::ui::TX11Backend* backend_ = nullptr;
  platform::win::HWND rescue_ = 0;
  std::thread person_;
  std::atomic<bool> ok_{false};
};

}  // namespace desk
