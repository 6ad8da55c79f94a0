#pragma once
// The vertical scroll bar a list-like control paints inside itself: two
// arrow buttons, a track and, while there is more to show than fits, a
// thumb whose size and place tell the part shown. Position counts units
// (lines, rows) from the top; it runs from 0 to Total - Page. A press on an
// arrow moves one unit, on the track one page towards the press, on the
// thumb starts a drag that follows the pointer until the release.

#include "platform/ui/Types.h"

namespace platform::ui {

class TPainter;

class TScrollBar {
 public:
  static constexpr int kWidth = 16;

  // Where the bar is (control coordinates) and what it shows; Position is
  // brought into its range.
  void Set(const TRect& bar, int total, int page, int position);
  int Position() const { return position_; }
  int MaxPosition() const;
  bool Dragging() const { return dragFrom_ >= 0; }

  // Track, arrows and (when scrollable) thumb; arrows greyed when disabled.
  void Paint(TPainter& painter, bool enabled) const;
  // A left press at p: false when p is not on the bar. Otherwise the new
  // Position is set (or a thumb drag begins).
  bool Press(TPoint p);
  // The pointer moved while pressed: a thumb drag follows it. False when no
  // drag is under way.
  bool Drag(TPoint p);
  void Release() { dragFrom_ = -1; }

 private:
  TRect Thumb() const;

  TRect bar_{};
  int total_ = 0;
  int page_ = 1;
  int position_ = 0;
  int dragFrom_ = -1;     // pointer y where the drag began, -1 when none
  int dragPosition_ = 0;  // Position when it began
};

}  // namespace platform::ui
