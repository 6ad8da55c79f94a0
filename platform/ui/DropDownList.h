#pragma once
// The list a combo box drops down: its items below the box (above it where
// the screen ends), in a window of its own on a display backend, at most
// DropDownCount rows with a scroll bar when there are more. The hot row
// starts at the current item and follows the pointer and the keys; a click
// on a row or Enter picks it (the combo box's user choice) and closes the
// list; Esc, a press outside or the box losing the focus close it
// unchanged. The backend is told of every change (DropDownChanged) and
// shows the list as Paint draws it, handing it the pointer's input.
// GUI thread.

#include "platform/ui/ScrollBar.h"
#include "platform/ui/Types.h"

namespace platform::ui {

class TComboBox;
class TPainter;

class TDropDownList {
 public:
  explicit TDropDownList(TComboBox& box) : box_(box) {}
  ~TDropDownList();
  TDropDownList(const TDropDownList&) = delete;
  TDropDownList& operator=(const TDropDownList&) = delete;

  TComboBox& Box() const { return box_; }
  bool IsOpen() const { return open_; }
  void Open();
  // Closes without a choice.
  void Close();
  // Closes and makes index the box's user choice.
  void Pick(int index);

  // Screen rectangle of the open list.
  TRect Bounds() const { return bounds_; }
  int Rows() const;
  int Hot() const { return hot_; }
  int TopIndex() const { return top_; }
  // The row under a point of the list (its own coordinates); -1 for none.
  int ItemAt(TPoint p) const;
  // Border, rows from TopIndex (the hot one highlighted), scroll bar; at
  // (0, 0) of p.
  void Paint(TPainter& p) const;

  // Input while open, in the list's coordinates.
  void MouseMove(TPoint p, bool pressed);
  void MousePress(TPoint p);
  void MouseRelease(TPoint p);
  void Wheel(int notches);
  // Up, Down, Page Up, Page Down, Home, End move the hot row; Enter picks
  // it, Esc closes; F4 and Alt+Up/Down pick it too. True when used.
  bool Key(uint16_t key, TShiftState shift);

 private:
  int RowHeight() const;
  TRect BarRect() const;
  void SetHot(int index);
  void SetTop(int index);
  void Changed();

  TComboBox& box_;
  bool open_ = false;
  TRect bounds_{};
  int hot_ = -1;
  int top_ = 0;
  TScrollBar bar_;
};

}  // namespace platform::ui
