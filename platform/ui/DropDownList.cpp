/*
 * Places, scrolls and draws a combo box's item list; items, font and DropDownCount are read from
 * the box on each call, and only the hot row, top row and bounds are kept. Open fixes the screen
 * bounds; SetHot and SetTop clamp the rows, and each change goes through Changed, which resets the
 * scroll bar and tells the backend. Pick closes before choosing, because the choice's handlers may
 * free the box.
 */
#include "platform/ui/DropDownList.h"

#include <algorithm>

#include "platform/ui/Backend.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/FontEngine.h"
#include "platform/ui/Painter.h"

namespace platform::ui {

namespace {
constexpr int kWheelRows = 3;
}

TDropDownList::~TDropDownList() {
  // A list freed while open reports itself closed, so the backend sees every open list end.
  if (open_) {
    open_ = false;
    Backend().DropDownChanged(*this);
  }
}

// One pixel between rows; never 0, as ItemAt divides by it.
int TDropDownList::RowHeight() const { return std::max(1, FontEngine::Instance().Metrics(box_.Font()).Height + 1); }

// Between 1 and DropDownCount: 20 items with a count of 8 give 8, three items give 3, none give 1.
int TDropDownList::Rows() const { return std::max(1, std::min(box_.Items().Count(), box_.DropDownCount())); }

TRect TDropDownList::BarRect() const {
  if (box_.Items().Count() <= Rows()) return {};
  return {bounds_.Width() - 1 - TScrollBar::kWidth, 1, bounds_.Width() - 1, bounds_.Height() - 1};
}

void TDropDownList::Open() {
  if (open_ || box_.Items().Count() == 0) return;
  const TPoint below = box_.ClientToScreen(TPoint{0, box_.Height()});
  // The 2 is the one-pixel border above and below.
  const int height = Rows() * RowHeight() + 2;
  const TRect screen = Backend().DesktopRect();
  int top = below.Y;
  // With 16-pixel rows, 8 rows (130 high) under a box at 100..121 on a 200-high screen starting at
  // 0 go above, at -30, which the max lifts to 0.
  if (top + height > screen.Bottom) top = below.Y - box_.Height() - height;  // no room below: above the box
  bounds_ = platform::ui::Bounds(std::clamp(below.X, screen.Left, std::max(screen.Left, screen.Right - box_.Width())),
                                 std::max(screen.Top, top), box_.Width(), height);
  open_ = true;
  hot_ = std::max(0, box_.ItemIndex());
  top_ = 0;
  // Puts the hot row last in view: hot 12 with 8 rows gives top 5.
  SetTop(hot_ - Rows() + 1 > 0 ? hot_ - Rows() + 1 : 0);
  Changed();
}

void TDropDownList::Close() {
  if (!open_) return;
  open_ = false;
  bar_.Release();
  Changed();
}

void TDropDownList::Pick(int index) {
  // Nothing follows SelectByUser, since its handlers may free the box and this list with it.
  Close();
  box_.SelectByUser(index);
}

void TDropDownList::Changed() {
  bar_.Set(BarRect(), box_.Items().Count(), Rows(), top_);
  Backend().DropDownChanged(*this);
}

void TDropDownList::SetHot(int index) {
  const int count = box_.Items().Count();
  if (count == 0) return;
  hot_ = std::clamp(index, 0, count - 1);
  if (hot_ < top_) top_ = hot_;
  if (hot_ >= top_ + Rows()) top_ = hot_ - Rows() + 1;
  Changed();
}

void TDropDownList::SetTop(int index) {
  top_ = std::clamp(index, 0, std::max(0, box_.Items().Count() - Rows()));
  Changed();
}

int TDropDownList::ItemAt(TPoint p) const {
  const int width = bounds_.Width() - 1 - (BarRect().Width() > 0 ? TScrollBar::kWidth : 0);
  if (p.X < 1 || p.X >= width || p.Y < 1 || p.Y >= bounds_.Height() - 1) return -1;
  // The row under y, less the top border: with 16-pixel rows, y 35 is row top_ + 2.
  const int index = top_ + (p.Y - 1) / RowHeight();
  return index < box_.Items().Count() ? index : -1;
}

void TDropDownList::Paint(TPainter& p) const {
  const TRect box{0, 0, bounds_.Width(), bounds_.Height()};
  p.Brush().SetStyle(TBrushStyle::bsSolid);
  p.Brush().SetColor(clWindowFrame);
  p.FillRect(box);
  p.Brush().SetColor(clWindow);
  p.FillRect({1, 1, box.Right - 1, box.Bottom - 1});
  p.Font().Assign(&box_.Font());
  const int right = box.Right - 1 - (BarRect().Width() > 0 ? TScrollBar::kWidth : 0);
  const int h = RowHeight();
  for (int i = top_, y = 1; i < box_.Items().Count() && i < top_ + Rows(); ++i, y += h) {
    const bool hot = i == hot_;
    if (hot) {
      p.Brush().SetStyle(TBrushStyle::bsSolid);
      p.Brush().SetColor(clHighlight);
      p.FillRect({1, y, right, y + h});
    }
    p.Font().SetColor(hot ? clHighlightText : clWindowText);
    p.Brush().SetStyle(TBrushStyle::bsClear);
    p.Handle();
    TRect text{3, y, right, y + h};
    p.DrawText(box_.Items()[i], text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  if (BarRect().Width() > 0) bar_.Paint(p, true);
}

void TDropDownList::MouseMove(TPoint p, bool pressed) {
  if (pressed && bar_.Drag(p)) {
    SetTop(bar_.Position());
    return;
  }
  const int index = ItemAt(p);
  if (index >= 0 && index != hot_) SetHot(index);
}

void TDropDownList::MousePress(TPoint p) {
  if (!TRect{0, 0, bounds_.Width(), bounds_.Height()}.Contains(p)) {
    Close();
    return;
  }
  // A press inside picks nothing; the row is chosen on release, unless the scroll bar was being
  // dragged.
  if (bar_.Press(p)) SetTop(bar_.Position());
}

void TDropDownList::MouseRelease(TPoint p) {
  if (bar_.Dragging()) {
    bar_.Release();
    return;
  }
  const int index = ItemAt(p);
  if (index >= 0) Pick(index);
}

// Three rows a notch; positive (forward) notches scroll up.
void TDropDownList::Wheel(int notches) { SetTop(top_ - notches * kWheelRows); }

bool TDropDownList::Key(uint16_t key, TShiftState shift) {
  const int count = box_.Items().Count();
  switch (key) {
    case VK_RETURN:
    case VK_F4:
      Pick(hot_);
      return true;
    case VK_ESCAPE:
      Close();
      return true;
    case VK_UP:
    case VK_DOWN:
      if (shift & ssAlt)
        Pick(hot_);
      else
        SetHot(hot_ + (key == VK_UP ? -1 : 1));
      return true;
    case VK_PRIOR:
    case VK_NEXT:
      SetHot(hot_ + (key == VK_PRIOR ? -Rows() : Rows()));
      return true;
    case VK_HOME:
    case VK_END:
      SetHot(key == VK_HOME ? 0 : count - 1);
      return true;
    default:
      return false;
  }
}

}  // namespace platform::ui
