/*
 * Turns keys, the wheel, arrow clicks and timer ticks into Step calls, which rewrite the text
 * through UserChanged. Value reads the text back, and CheckValue limits it. A press on an arrow
 * sets held_ and starts repeat_, and each tick steps again with the same sign. StopRepeat ends
 * this on a left MouseUp or on WM_KILLFOCUS.
 */
#include "platform/ui/SpinEdit.h"

#include <algorithm>

#include "platform/os/Convert.h"
#include "platform/ui/Frames.h"
#include "platform/ui/Paint.h"

namespace platform::ui {

namespace {
constexpr uint32_t kRepeatPauseMs = 400;
constexpr uint32_t kRepeatMs = 100;
}  // namespace

TSpinEdit::TSpinEdit(TComponent* owner) : TEdit(owner), repeat_(CreateOwned<TTimer>(nullptr)) {
  SetText("0");
  repeat_->SetEnabled(false);
  // The first tick comes after kRepeatPauseMs; it shortens the interval, so later ticks come every
  // kRepeatMs.
  repeat_->SetOnTimer([this](TObject*) {
    repeat_->SetInterval(kRepeatMs);
    Step(held_);
  });
}

int TSpinEdit::CheckValue(int v) const {
  if (maxValue_ == minValue_) return v;
  // Taking min and max lets swapped limits work too: with min 10 and max 1, 20 becomes 10.
  return std::clamp(v, std::min(minValue_, maxValue_), std::max(minValue_, maxValue_));
}

int TSpinEdit::Value() const {
  int32_t v = 0;
  std::string digits;
  for (char c : Text())
    if (c != ' ') digits += c;
  // Only decimal digits with an optional sign count as a number here.
  bool decimal = !digits.empty();
  // A sign counts only as the first character, so "12-3" or an empty text reads as MinValue.
  for (size_t i = 0; i < digits.size(); ++i)
    if (!((digits[i] >= '0' && digits[i] <= '9') || (i == 0 && (digits[i] == '-' || digits[i] == '+'))))
      decimal = false;
  if (!decimal || !platform::os::TryStrToInt(digits, v)) v = minValue_;
  return CheckValue(v);
}

void TSpinEdit::PaintControl() {
  TEdit::PaintControl();
  detail::PaintWithCanvas(this, [this](TCanvas& c) {
    const TRect r{2, 2, Width() - 2, Height() - 2};
    const int half = r.Top + r.Height() / 2;
    const uint32_t state = EffectivelyEnabled() ? 0 : DFCS_INACTIVE;
    DrawFrameControl(c.Handle(), {r.Right - ReservedRight(), r.Top, r.Right, half}, DFC_SCROLL, DFCS_SCROLLUP | state);
    DrawFrameControl(c.Handle(), {r.Right - ReservedRight(), half, r.Right, r.Bottom}, DFC_SCROLL,
                     DFCS_SCROLLDOWN | state);
  });
}

void TSpinEdit::SetValue(int v) { SetText(platform::os::IntToStr(CheckValue(v))); }

void TSpinEdit::Step(int times) {
  if (ReadOnly() || times == 0) return;
  // The sum is formed in 64 bits and clamped to the int32 range before narrowing, so stepping near
  // INT32_MAX saturates instead of wrapping.
  const int64_t next = std::clamp<int64_t>(Value() + static_cast<int64_t>(times) * increment_, INT32_MIN, INT32_MAX);
  const std::string text = platform::os::IntToStr(CheckValue(static_cast<int>(next)));
  // When the text is unchanged, e.g. already at a limit, no change is reported.
  if (text != Text()) UserChanged(text);
}

void TSpinEdit::StopRepeat() {
  held_ = 0;
  repeat_->SetEnabled(false);
}

void TSpinEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // The arrows fill the ReservedRight pixels inside the 2-pixel edge; any other press goes to the
  // edit.
  const bool onArrows = x >= Width() - 2 - ReservedRight() && x < Width() - 2 && y >= 2 && y < Height() - 2;
  if (button != TMouseButton::mbLeft || !onArrows) {
    TEdit::MouseDown(button, shift, x, y);
    return;
  }
  // The upper half steps up: with Height 24, rows y 2 to 11 are up (2 + 20 / 2 = 12).
  held_ = y < 2 + (Height() - 4) / 2 ? 1 : -1;
  repeat_->SetInterval(kRepeatPauseMs);
  repeat_->SetEnabled(true);
  // Step can run an OnChange handler that frees this control, so the base call is made only while
  // it still lives.
  const auto alive = Lifetime();  // OnChange may free the control
  Step(held_);
  if (!alive.expired()) TWinControl::MouseDown(button, shift, x, y);
}

void TSpinEdit::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == TMouseButton::mbLeft) StopRepeat();
  TEdit::MouseUp(button, shift, x, y);
}

void TSpinEdit::Dispatch(TMessage& m) {
  if (m.Msg == WM_MOUSEWHEEL) {
    // Steps once per whole WHEEL_DELTA: twice that gives 2 steps, and a smaller delta gives 0,
    // which Step ignores.
    Step(WheelDelta(m.WParam) / WHEEL_DELTA);
    m.Result = 1;
    return;
  }
  if (m.Msg == WM_KILLFOCUS) StopRepeat();
  if (m.Msg == CM_EXIT) {
    // Leaving the control writes back the limited value, so a text that is not a number becomes
    // MinValue's text.
    std::string text = platform::os::IntToStr(Value());
    if (text != Text()) SetText(text);
  }
  TEdit::Dispatch(m);
}

void TSpinEdit::KeyDown(uint16_t& key, TShiftState shift) {
  if ((key == VK_UP || key == VK_DOWN) && !ReadOnly()) {
    Step(key == VK_UP ? 1 : -1);
    // The key is zeroed so the edit does not act on it as well.
    key = 0;
    return;
  }
  TEdit::KeyDown(key, shift);
}

void TSpinEdit::KeyPress(char& key) {
  // Any other character is dropped before TEdit sees it; a sign typed mid-text still gets in, and
  // Value then reads the text as MinValue.
  const bool allowed = (key >= '0' && key <= '9') || key == '-' || key == '+' || key == '\b';
  if (!allowed) return;
  TEdit::KeyPress(key);
}

}  // namespace platform::ui
