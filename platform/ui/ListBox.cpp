/*
 * Keeps the lines, a raw selected index and a raw top index, which may fall out of range when code
 * changes the items; ItemIndex and TopIndex clamp them on every read, so the rest of the class
 * reads through them. Painting, hit testing and the scroll bar are all worked out from TopIndex,
 * VisibleLines and itemHeight_, and SyncBar refreshes the bar before each paint and mouse press.
 * Mouse and key selection go through SelectByUser, which raises the click; SetItemIndex does not.
 */
#include "platform/ui/ListBox.h"

#include <algorithm>

#include "platform/ui/Frames.h"
#include "platform/ui/Paint.h"

namespace platform::ui {

TListBox::TListBox(TComponent* owner) : TWinControl(owner) {
  SetBoundsQuiet(0, 0, 121, 97);
  SetTabStop(true);
  SetColor(clWindow);
  // csClickEvents off: OnClick comes from selection, as the list reports it.
  SetControlStyle(ControlStyle() & ~csClickEvents);
}

// itemIndex_ is not cut when items go away. For example, a stored 5 reads as -1 once only three
// lines are left.
int TListBox::ItemIndex() const { return itemIndex_ >= 0 && itemIndex_ < items_.Count() ? itemIndex_ : -1; }

void TListBox::SetItemIndex(int index) {
  itemIndex_ = index >= 0 && index < items_.Count() ? index : -1;
  ScrollIntoView(itemIndex_);
  Invalidate();
}

// The 4 pixels are the sunken frame, 2 on each side. For example, a client height of 93 with
// 13-pixel lines gives 89 / 13 = 6 lines. The result is never below 1.
int TListBox::VisibleLines() const { return std::max(1, (ClientHeight() - 4) / itemHeight_); }

// The highest top index is Count - VisibleLines, so the last page is always full. For example, 10
// lines with 6 visible allow 0..4, and fewer lines than fit give 0.
int TListBox::TopIndex() const { return std::clamp(topIndex_, 0, std::max(0, items_.Count() - VisibleLines())); }

void TListBox::SetTopIndex(int index) {
  topIndex_ = std::clamp(index, 0, std::max(0, items_.Count() - VisibleLines()));
  Invalidate();
}

void TListBox::ScrollIntoView(int index) {
  if (index < 0) return;
  if (index < TopIndex()) SetTopIndex(index);
  // Below the last visible line, the list scrolls so that index becomes the bottom line. For
  // example, index 8 with 6 lines visible gives top 3.
  if (index >= TopIndex() + VisibleLines()) SetTopIndex(index - VisibleLines() + 1);
}

void TListBox::SyncBar() {
  const bool shown = items_.Count() > VisibleLines();
  // The bar stands inside the 2-pixel frame at the right edge. An empty rect hides it. Its range
  // is the line count, its page is the visible lines and its position is the top line.
  bar_.Set(shown ? TRect{Width() - 2 - TScrollBar::kWidth, 2, Width() - 2, Height() - 2} : TRect{}, items_.Count(),
           VisibleLines(), TopIndex());
}

void TListBox::Clear() {
  items_.Clear();
  itemIndex_ = -1;
  topIndex_ = 0;
  Invalidate();
}

void TListBox::PaintControl() {
  TWinControl::PaintControl();
  detail::PaintWithCanvas(this, [this](TCanvas& c) {
    TRect r = detail::PaintField(c, ClientRect(), Color());
    // The bar must match the current items before the test below decides whether to draw it.
    SyncBar();
    if (items_.Count() > VisibleLines()) {
      bar_.Paint(c, EffectivelyEnabled());
      r.Right -= TScrollBar::kWidth;
    }
    // The clip keeps a partly shown last line off the frame and the bar.
    c.IntersectClipRect(r.Left, r.Top, r.Right, r.Bottom);
    const bool enabled = EffectivelyEnabled();
    for (int i = TopIndex(), y = r.Top; i < items_.Count() && y < r.Bottom; ++i, y += itemHeight_) {
      const TRect line{r.Left, y, r.Right, y + itemHeight_};
      const bool selected = i == ItemIndex();
      if (selected) {
        c.Brush().SetStyle(TBrushStyle::bsSolid);
        c.Brush().SetColor(clHighlight);
        c.FillRect(line);
      }
      c.Font().SetColor(!enabled ? clGrayText : selected ? clHighlightText : Font().Color());
      c.Brush().SetStyle(TBrushStyle::bsClear);
      c.Handle();
      TRect text{line.Left + 2, line.Top, line.Right, line.Bottom};
      c.DrawText(items_[i], text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      if (selected && Focused()) DrawFocusRect(c.Handle(), line);
    }
  });
}

// Points on the bar, or right of the lines, give -1. Rows start 2 pixels down inside the frame.
// For example, with top 4, 13-pixel lines and Y 30: 4 + 28 / 13 = 6.
int TListBox::ItemAtPos(TPoint p) const {
  const int right = Width() - 2 - (items_.Count() > VisibleLines() ? TScrollBar::kWidth : 0);
  if (!ClientRect().Contains(p) || p.X >= right) return -1;
  const int index = TopIndex() + std::max(0, p.Y - 2) / itemHeight_;
  return index < items_.Count() ? index : -1;
}

void TListBox::SelectByUser(int index) {
  if (index < 0 || index >= items_.Count()) return;
  itemIndex_ = index;
  ScrollIntoView(index);
  Invalidate();
  // The click comes last because its handler may free the box. Nothing may touch members after it.
  Click();
}

void TListBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  SyncBar();
  // A press on the bar only scrolls; it does not change the selection.
  if (button == TMouseButton::mbLeft && bar_.Press(TPoint{x, y})) {
    SetTopIndex(bar_.Position());
    TWinControl::MouseDown(button, shift, x, y);
    return;
  }
  // The second press of a double click does not select again. Survives reports false when the
  // selection's click freed the box, and then the base handler must not run.
  if (button == TMouseButton::mbLeft && !(shift & ssDouble) &&
      !Survives([&] { SelectByUser(ItemAtPos(TPoint{x, y})); }))
    return;  // the click freed the box
  TWinControl::MouseDown(button, shift, x, y);
  // The base press handling runs first, then the double click event.
  if (button == TMouseButton::mbLeft && (shift & ssDouble)) DblClick();
}

void TListBox::MouseMove(TShiftState shift, int x, int y) {
  if ((shift & ssLeft) && bar_.Drag(TPoint{x, y})) SetTopIndex(bar_.Position());
  TWinControl::MouseMove(shift, x, y);
}

void TListBox::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == TMouseButton::mbLeft) bar_.Release();
  TWinControl::MouseUp(button, shift, x, y);
}

void TListBox::Dispatch(TMessage& m) {
  if (m.Msg == WM_MOUSEWHEEL) {
    // One notch away from the user (+120) moves the top up 3 lines. Result 1 keeps the wheel from
    // going on to the parents.
    SetTopIndex(TopIndex() - WheelDelta(m.WParam) / WHEEL_DELTA * 3);
    m.Result = 1;
    return;
  }
  // Losing focus ends any drag of the bar's thumb.
  if (m.Msg == WM_KILLFOCUS) bar_.Release();
  TWinControl::Dispatch(m);
}

void TListBox::KeyDown(uint16_t& key, TShiftState shift) {
  // The click raised by SelectByUser may free the box. The base KeyDown runs only while this
  // handle shows it alive.
  const auto alive = Lifetime();  // the click may free the box
  const int n = items_.Count();
  if (n > 0) {
    const int cur = ItemIndex();
    if (key == VK_DOWN) SelectByUser(cur < 0 ? 0 : std::min(cur + 1, n - 1));
    if (key == VK_UP) SelectByUser(cur < 0 ? 0 : std::max(cur - 1, 0));
    if (key == VK_HOME) SelectByUser(0);
    if (key == VK_END) SelectByUser(n - 1);
    // A page moves by VisibleLines - 1, so the old line stays in view. For example, from 10 with 6
    // lines, Page Up gives 5. With no selection (-1), Page Up gives 0 and Page Down gives
    // VisibleLines - 1.
    if (key == VK_PRIOR) SelectByUser(std::max(cur - VisibleLines() + 1, 0));
    if (key == VK_NEXT) SelectByUser(std::min(std::max(cur, 0) + VisibleLines() - 1, n - 1));
  }
  if (!alive.expired()) TWinControl::KeyDown(key, shift);
}

}  // namespace platform::ui
