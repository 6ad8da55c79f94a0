#pragma once
// Text input: TEdit (one line) and TMemo (lines).
//
// Both keep a caret and a selection between an anchor and the caret.
// Typing (WM_CHAR) replaces the selection with the character; Backspace and
// Delete delete the selection or the character before / after the caret.
// The moving keys move the caret and, with Shift, the selection's end; a
// press puts the caret under the pointer and a drag selects; a double click
// selects a word; Ctrl+A selects all. Ctrl+C / Ctrl+Insert copy, Ctrl+X /
// Shift+Delete cut, Ctrl+V / Shift+Insert paste through the clipboard
// (Clipboard.h); a read-only control copies but never changes its text.
// The text scrolls so that the caret stays in view. OnChange fires for
// changes the user makes, not for SetText by code.
//
// TEdit: focusing by keyboard or SetFocus selects all its text
// (AutoSelect). A pasted text is taken up to its first line break (a line
// break cannot be part of one line), within MaxLength.

#include <vector>

#include "platform/os/StringList.h"
#include "platform/ui/ScrollBar.h"
#include "platform/ui/WinControl.h"

namespace platform::ui {

class TEdit : public TWinControl {
 public:
  explicit TEdit(TComponent* owner);

  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v) { readOnly_ = v; }
  // Longest text the user can type; 0 = no limit.
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int v) { maxLength_ = v < 0 ? 0 : v; }
  bool AutoSelect() const { return autoSelect_; }
  void SetAutoSelect(bool v) { autoSelect_ = v; }
  // Selection in bytes, bounded to the text.
  int SelStart() const;
  int SelLength() const;
  void SetSelStart(int v);
  void SetSelLength(int v);
  void SelectAll();
  std::string SelText() const;

  void SetText(std::string_view text) override;
  // Pixels the text is scrolled left by (as last painted).
  int ScrollX() const { return scrollX_; }

  TNotifyEvent OnChange;

 protected:
  bool WantsChars() const override { return true; }
  bool WantsKey(uint16_t key, TShiftState shift) const override;
  void KeyPress(char& key) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void Dispatch(TMessage& message) override;
  bool FocusOnClick() const override { return true; }
  void WndProc(TMessage& message) override;
  // A text change made by the user (typing, deleting).
  virtual void UserChanged(std::string text);
  // Sunken frame, the text on the colour scrolled so the caret shows, the
  // selection in the highlight colours and the caret while focused.
  void PaintControl() override;
  // Pixels at the right of the text area kept for buttons (spin edit).
  virtual int ReservedRight() const { return 0; }

 private:
  TRect TextArea() const;
  // The caret position nearest client x.
  int PositionAt(int x) const;
  void Select(int anchor, int caret);
  // Replaces the selection with text as the user does (OnChange).
  void ReplaceSelection(std::string_view text);
  // Clipboard keys; true when key was one.
  bool ClipboardKey(uint16_t key, TShiftState shift);

  bool readOnly_ = false;
  int maxLength_ = 0;
  bool autoSelect_ = true;
  int anchor_ = 0;
  int caret_ = 0;
  int scrollX_ = 0;
  bool selecting_ = false;
  bool clickFocus_ = false;
};

class TMemo : public TWinControl {
 public:
  explicit TMemo(TComponent* owner);

  // The lines shown; changed freely by code.
  platform::os::TStringList& Lines() { return lines_; }
  const platform::os::TStringList& Lines() const { return lines_; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v) { readOnly_ = v; }
  // Whether Enter starts a new line (otherwise it goes to the form).
  bool WantReturns() const { return wantReturns_; }
  void SetWantReturns(bool v) { wantReturns_ = v; }
  bool WantTabs() const { return wantTabs_; }
  void SetWantTabs(bool v) { wantTabs_ = v; }
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v) { wordWrap_ = v; Invalidate(); }
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle s) { scrollBars_ = s; Invalidate(); }
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle s) { borderStyle_ = s; Invalidate(); }
  // All lines, CR LF after each but the last (the text as shown).
  std::string MemoText() const;
  void SetMemoText(std::string_view text);
  void Clear() { lines_.Clear(); Invalidate(); }

  // The caret: X its byte in the line, Y the line; brought into the lines
  // (which code may change at any time). Setting drops the selection and
  // scrolls the caret into view.
  TPoint CaretPos() const;
  void SetCaretPos(TPoint p);
  std::string SelText() const;
  void SelectAll();
  // The first row shown; rows are the lines as broken by WordWrap. Kept
  // when code replaces the lines (a terminal refreshed while the person
  // reads it stays where it was), brought into the rows.
  int TopRow() const;
  void SetTopRow(int row);
  int RowCount() const { return static_cast<int>(Rows().size()); }

  TNotifyEvent OnChange;

 protected:
  bool WantsChars() const override { return true; }
  bool WantsKey(uint16_t key, TShiftState shift) const override;
  void KeyPress(char& key) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  // Also the wheel: three rows a notch.
  void Dispatch(TMessage& message) override;
  bool FocusOnClick() const override { return true; }
  // Sunken frame, the rows from TopRow (cut at the bottom), the selection
  // in the highlight colours, the caret while focused, and the scroll bars
  // ScrollBars asks for (the vertical one with a thumb when not all rows
  // fit).
  void PaintControl() override;

 private:
  // One row: bytes [Start, End) of line Line drawn; the caret positions
  // of the row run to Next (the next row's start, or the line's end).
  struct Row {
    int Line;
    int Start;
    int End;
    int Next;
  };
  std::vector<Row> Rows() const;
  TRect Inside() const;
  TRect TextArea() const;
  TRect BarArea() const;
  int RowHeight() const;
  int VisibleRows() const;
  int TextWidth(std::string_view s) const;
  static TPoint Clamped(const platform::os::TStringList& lines, TPoint p);
  int RowOf(const std::vector<Row>& rows, TPoint p) const;
  TPoint PositionIn(const std::vector<Row>& rows, int row, int x) const;
  TPoint PositionAt(int x, int y) const;
  int XOf(const Row& row, int column) const;
  std::size_t Offset(TPoint p) const;
  void MoveCaret(TPoint to, bool extend);
  void ScrollToCaret();
  void ReplaceSelection(std::string_view text);
  void SyncBar();

  platform::os::TStringList lines_;
  TPoint anchor_{};
  TPoint caret_{};
  int topRow_ = 0;
  bool selecting_ = false;
  TScrollBar bar_;
  bool readOnly_ = false;
  bool wantReturns_ = true;
  bool wantTabs_ = false;
  bool wordWrap_ = true;
  TScrollStyle scrollBars_ = TScrollStyle::ssNone;
  TBorderStyle borderStyle_ = TBorderStyle::bsSingle;
};

}  // namespace platform::ui
