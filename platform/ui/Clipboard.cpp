/*
 * Holds the headless backend's clipboard: one process-wide text behind a mutex, so any thread may
 * set or read it. The free functions forward to the chosen backend, which may replace both
 * methods.
 */
#include "platform/ui/Clipboard.h"

#include <mutex>

#include "platform/ui/Backend.h"

namespace platform::ui {

namespace {

struct ProcessClipboard {
  std::mutex Lock;
  std::string Text;
};

ProcessClipboard& Process() {
  // Built on first use.
  static ProcessClipboard clipboard;
  return clipboard;
}

}  // namespace

bool TBackend::SetClipboardText(std::string_view cp1251) {
  ProcessClipboard& c = Process();
  std::lock_guard lock(c.Lock);
  c.Text.assign(cp1251);
  return true;
}

std::string TBackend::ClipboardText() {
  ProcessClipboard& c = Process();
  std::lock_guard lock(c.Lock);
  return c.Text;
}

bool SetClipboardText(std::string_view cp1251) { return Backend().SetClipboardText(cp1251); }

std::string ClipboardText() { return Backend().ClipboardText(); }

}  // namespace platform::ui
