#pragma once
// The text clipboard as the system's code sees it: CP1251 text. On a
// display it is the display's CLIPBOARD selection, shared with every other
// program there; on the headless backend one text per process.

#include <string>
#include <string_view>

namespace platform::ui {

// Puts text on the clipboard; false when it cannot be offered (too long
// for the display, no connection), and then the clipboard is unchanged.
bool SetClipboardText(std::string_view cp1251);
// The clipboard's text; "" when it holds none, or none that is text, or its
// owner does not answer within a short bound. Characters CP1251 lacks
// become '?'.
std::string ClipboardText();

}  // namespace platform::ui
