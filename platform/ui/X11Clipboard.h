#pragma once
// The display's CLIPBOARD selection for the X11 backend. Owning it offers
// the text as UTF8_STRING and STRING (and lists them for TARGETS); reading
// asks the owner for UTF8_STRING, then STRING, and waits a bounded time for
// the answer. Text is CP1251 on this side. Texts longer than kMaxBytes are
// neither offered nor taken (no incremental transfers). One thread (the
// display's).

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::ui {

class TX11Clipboard {
 public:
  static constexpr std::size_t kMaxBytes = 256 * 1024;
  static constexpr uint32_t kWaitMs = 2000;

  // display: Xlib's Display*, alive as long as this object.
  explicit TX11Clipboard(void* display);
  ~TX11Clipboard();
  TX11Clipboard(const TX11Clipboard&) = delete;
  TX11Clipboard& operator=(const TX11Clipboard&) = delete;

  // Takes the selection with this text; false when it is too long or the
  // server would not give the selection.
  bool Own(std::string_view cp1251);
  // The owner's text ("" when there is none or it did not answer in time).
  std::string Read();
  // Handles a selection request or clear meant for this side's window
  // (event: an XEvent*); false for any other event.
  bool Handle(const void* event);

 private:
  void Answer(const void* request);

  void* display_;
  unsigned long window_ = 0;
  unsigned long clipboard_ = 0;
  unsigned long utf8_ = 0;
  unsigned long targets_ = 0;
  unsigned long property_ = 0;
  bool owned_ = false;
  std::string utf8Text_;
};

}  // namespace platform::ui
