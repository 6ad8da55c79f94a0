/*
 * Holds one scroll bar's rectangle, total, page and position, and turns presses and pointer moves
 * into new positions. Set must come first: Thumb, Paint, Press and Drag all work from what it
 * stores. Thumb derives the thumb's size and place from those values, and Paint draws that thumb.
 * Press and Drag map a pointer y back to Position. A thumb drag keeps its starting y and position
 * in dragFrom_ and dragPosition_ until Release clears it.
 */
#include "platform/ui/ScrollBar.h"

#include <algorithm>

#include "platform/ui/Frames.h"
#include "platform/ui/Painter.h"

namespace platform::ui {

namespace {
// Smallest thumb height in pixels, and the shortest track that can still show a thumb.
constexpr int kMinThumb = 8;
}

void TScrollBar::Set(const TRect& bar, int total, int page, int position) {
  bar_ = bar;
  total_ = std::max(0, total);
  page_ = std::max(1, page);
  // MaxPosition already reads the new total and page here, so position lands in 0..total-page.
  position_ = std::clamp(position, 0, MaxPosition());
}

int TScrollBar::MaxPosition() const { return std::max(0, total_ - page_); }

// The thumb between the arrows, sized by the part shown; empty when all
// fits or the track is too short to hold one.
TRect TScrollBar::Thumb() const {
  const int track = bar_.Height() - 2 * kWidth;
  // Past this check total_ > page_ >= 1, so the divisions below never divide by zero.
  if (MaxPosition() == 0 || track < kMinThumb) return {};
  // E.g. track 100, total 50, page 10: size is 20; with MaxPosition 40 and position 20 the thumb
  // starts 40 pixels below the up arrow.
  const int size = std::max(kMinThumb, static_cast<int>(static_cast<int64_t>(track) * page_ / total_));
  const int top = bar_.Top + kWidth + static_cast<int>(static_cast<int64_t>(track - size) * position_ / MaxPosition());
  return {bar_.Left, top, bar_.Right, top + size};
}

void TScrollBar::Paint(TPainter& c, bool enabled) const {
  c.Brush().SetStyle(TBrushStyle::bsSolid);
  c.Brush().SetColor(cl3DLight);
  c.FillRect(bar_);
  const uint32_t state = enabled ? 0 : DFCS_INACTIVE;
  DrawFrameControl(c.Handle(), {bar_.Left, bar_.Top, bar_.Right, bar_.Top + kWidth}, DFC_SCROLL, DFCS_SCROLLUP | state);
  DrawFrameControl(c.Handle(), {bar_.Left, bar_.Bottom - kWidth, bar_.Right, bar_.Bottom}, DFC_SCROLL,
                   DFCS_SCROLLDOWN | state);
  TRect thumb = Thumb();
  if (thumb.Height() <= 0) return;
  c.Brush().SetColor(clBtnFace);
  c.FillRect(thumb);
  DrawEdge(c.Handle(), thumb, EDGE_RAISED, BF_RECT);
}

bool TScrollBar::Press(TPoint p) {
  if (!bar_.Contains(p)) return false;
  const TRect thumb = Thumb();
  if (p.Y < bar_.Top + kWidth) {
    position_ = std::max(0, position_ - 1);
  } else if (p.Y >= bar_.Bottom - kWidth) {
    position_ = std::min(MaxPosition(), position_ + 1);
  } else if (thumb.Height() > 0 && thumb.Contains(p)) {
    dragFrom_ = p.Y;
    dragPosition_ = position_;
  } else if (thumb.Height() > 0) {
    // A press on the track above the thumb pages up, below it pages down; the press still counts
    // as handled when there is no thumb.
    position_ = std::clamp(position_ + (p.Y < thumb.Top ? -page_ : page_), 0, MaxPosition());
  }
  return true;
}

bool TScrollBar::Drag(TPoint p) {
  if (!Dragging()) return false;
  const int free = bar_.Height() - 2 * kWidth - Thumb().Height();
  // No room for the thumb to move: the drag is kept but Position stays.
  if (free <= 0) return true;
  const int64_t moved = static_cast<int64_t>(p.Y - dragFrom_) * MaxPosition();
  // Rounded to the nearest unit, so the thumb stays under the pointer.
  const int delta = static_cast<int>((moved + (moved >= 0 ? free / 2 : -free / 2)) / free);
  position_ = std::clamp(dragPosition_ + delta, 0, MaxPosition());
  return true;
}

}  // namespace platform::ui
