/*
 * Implements two text fields. TEdit keeps one line in the control's Text with anchor_ and caret_
 * as byte positions, picks its horizontal scroll while painting, and routes every user edit
 * through ReplaceSelection and UserChanged, which raises OnChange; SetText by code only moves the
 * caret to the end. TMemo keeps lines in lines_ and positions as (column, line) points; Rows
 * splits lines into displayed rows, wrapping at spaces when asked, and keys, mouse and painting
 * map between positions, rows and pixels through it. A memo edit rebuilds lines_ from the flat
 * text, which Offset indexes with two bytes per line break.
 */
#include "platform/ui/Edit.h"

#include <algorithm>

#include "platform/ui/Clipboard.h"
#include "platform/ui/FontEngine.h"
#include "platform/ui/Frames.h"
#include "platform/ui/Paint.h"

namespace platform::ui {

namespace {

// Letters (Latin, Cyrillic), digits and '_' make words.
bool WordByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_' || b >= 0xC0 ||
         b == 0xA8 || b == 0xB8;
}

// The word around position at of text: [begin, end); a byte that is no
// word's is a word of its own.
std::pair<int, int> WordAt(std::string_view text, int at) {
  const int size = static_cast<int>(text.size());
  if (size == 0) return {0, 0};
  at = std::clamp(at, 0, size);
  // At the end, or on a non-word byte right after a word, step back so that word is taken: in "ab
  // cd" at 2 the result is [0, 2).
  if (at == size || (!WordByte(text[static_cast<size_t>(at)]) && at > 0 && WordByte(text[static_cast<size_t>(at) - 1])))
    --at;
  // A lone non-word byte: in "a  b" at 2 this gives [2, 3).
  if (!WordByte(text[static_cast<size_t>(at)])) return {at, at + 1};
  int begin = at;
  int end = at;
  while (begin > 0 && WordByte(text[static_cast<size_t>(begin) - 1])) --begin;
  while (end < size && WordByte(text[static_cast<size_t>(end)])) ++end;
  return {begin, end};
}

// Where a clipboard key asks: copy, cut, paste or none.
enum class ClipAction { None, Copy, Cut, Paste };

// Ctrl with Shift still counts as Ctrl, so Ctrl+Shift+C copies; Shift+Delete and Shift+Insert need
// Shift without Ctrl.
ClipAction ClipActionOf(uint16_t key, TShiftState shift) {
  const bool ctrl = (shift & ssCtrl) != 0;
  const bool onlyShift = (shift & ssShift) != 0 && !ctrl;
  if ((ctrl && key == 'C') || (ctrl && key == VK_INSERT)) return ClipAction::Copy;
  if ((ctrl && key == 'X') || (onlyShift && key == VK_DELETE)) return ClipAction::Cut;
  if ((ctrl && key == 'V') || (onlyShift && key == VK_INSERT)) return ClipAction::Paste;
  return ClipAction::None;
}

// The nearest caret position of text to pixel x (text starting at 0).
int NearestPosition(const TFont& font, std::string_view text, int x) {
  FontEngine& engine = FontEngine::Instance();
  int left = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const int w = engine.TextWidth(font, text.substr(i, 1));
    // The caret goes before a character when x is left of its middle: widths 6 and 8 give 0 for x
    // 2, 1 for x 9 and 2 for x 12.
    if (x < left + (w + 1) / 2) return static_cast<int>(i);
    left += w;
  }
  return static_cast<int>(text.size());
}

}  // namespace

// ---- TEdit ----

TEdit::TEdit(TComponent* owner) : TWinControl(owner) {
  SetBoundsQuiet(0, 0, 121, 21);
  SetTabStop(true);
  SetColor(clWindow);
  SetControlStyle(ControlStyle() & ~csClickEvents);
}

int TEdit::SelStart() const {
  const int size = static_cast<int>(Text().size());
  // Both ends are clamped on reading, so stale ends past the text read as its end.
  return std::clamp(std::min(anchor_, caret_), 0, size);
}

int TEdit::SelLength() const {
  const int size = static_cast<int>(Text().size());
  return std::clamp(std::max(anchor_, caret_), 0, size) - SelStart();
}

void TEdit::Select(int anchor, int caret) {
  const int size = static_cast<int>(Text().size());
  // Select(-3, 99) on "abc" stores anchor 0 and caret 3.
  anchor_ = std::clamp(anchor, 0, size);
  caret_ = std::clamp(caret, 0, size);
  Invalidate();
}

void TEdit::SetSelStart(int v) { Select(v, v); }

void TEdit::SetSelLength(int v) {
  const int start = SelStart();
  // Keeps the start as anchor and puts the caret v bytes on; a negative v selects nothing.
  Select(start, start + std::max(0, v));
}

void TEdit::SelectAll() { Select(0, static_cast<int>(Text().size())); }

// Inside the frame, 3 pixels in from left and right and 2 from top and bottom, less ReservedRight;
// the max keeps it from turning inside out.
TRect TEdit::TextArea() const { return {3, 2, std::max(3, Width() - 3 - ReservedRight()), std::max(2, Height() - 2)}; }

// Control x to text pixel: minus the area's left, plus the scroll.
int TEdit::PositionAt(int x) const { return NearestPosition(Font(), Text(), x - TextArea().Left + scrollX_); }

void TEdit::PaintControl() {
  TWinControl::PaintControl();
  detail::PaintWithCanvas(this, [this](TCanvas& c) {
    TRect r = detail::PaintField(c, ClientRect(), Color());
    const TRect area{r.Left + 1, r.Top, r.Right - 1 - ReservedRight(), r.Bottom};
    const std::string& text = Text();
    const int caret = std::clamp(caret_, 0, static_cast<int>(text.size()));
    // Scrolled so the caret is inside, with no room wasted right of the text.
    const int caretX = c.TextWidth(std::string_view(text).substr(0, static_cast<size_t>(caret)));
    const int room = std::max(1, area.Width() - 1);
    // Never scrolled past the text's end: 300 pixels of text in 100 of room allow at most 200.
    scrollX_ = std::clamp(scrollX_, 0, std::max(0, c.TextWidth(text) - room));
    // A caret left of the view puts the view a quarter of the room before it: room 100 and caretX
    // 50 give 25.
    if (caretX < scrollX_) scrollX_ = std::max(0, caretX - room / 4);
    // A caret right of the view scrolls just enough: caretX 250 in room 100 gives 150.
    if (caretX > scrollX_ + room) scrollX_ = caretX - room;
    const int x = area.Left - scrollX_;
    const int y = area.Top + 1;
    const bool enabled = EffectivelyEnabled();
    c.Font().SetColor(enabled ? Font().Color() : clGrayText);
    c.Brush().SetStyle(TBrushStyle::bsClear);
    c.TextRect(area, x, y, text);
    // Caret and selection are drawn only while focused.
    if (!Focused()) return;
    const int start = SelStart();
    const int length = SelLength();
    const int lineHeight = c.TextHeight("Wy");
    if (length == 0) {
      c.Brush().SetStyle(TBrushStyle::bsSolid);
      c.Brush().SetColor(clWindowText);
      // With no selection the caret is a one-pixel bar as tall as "Wy", cut at the area's bottom.
      c.FillRect(TRect{x + caretX, y, x + caretX + 1, std::min(y + lineHeight, area.Bottom)});
      return;
    }
    const int x0 = x + c.TextWidth(std::string_view(text).substr(0, static_cast<size_t>(start)));
    const std::string_view selected =
        std::string_view(text).substr(static_cast<size_t>(start), static_cast<size_t>(length));
    // The selected bytes are drawn again in highlight colours over a band clipped to the text
    // area.
    const TRect band{std::max(x0, area.Left), y, std::min(x0 + c.TextWidth(selected), area.Right),
                     std::min(y + lineHeight, area.Bottom)};
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.Brush().SetColor(clHighlight);
    c.Font().SetColor(clHighlightText);
    c.TextRect(band, x0, y, selected);
  });
}

std::string TEdit::SelText() const {
  return Text().substr(static_cast<size_t>(SelStart()), static_cast<size_t>(SelLength()));
}

void TEdit::SetText(std::string_view text) {
  TWinControl::SetText(text);
  const int size = static_cast<int>(Text().size());
  // Text set by code collapses the selection to the end and raises no OnChange.
  anchor_ = caret_ = size;
}

bool TEdit::WantsKey(uint16_t key, TShiftState shift) const {
  // Tab, Enter and Esc are never taken by the edit.
  return key != VK_TAB && key != VK_RETURN && key != VK_ESCAPE && TWinControl::WantsKey(key, shift);
}

void TEdit::UserChanged(std::string text) {
  // The base SetText keeps anchor_ and caret_, which ReplaceSelection has just placed.
  TWinControl::SetText(text);
  if (OnChange) OnChange(this);
}

void TEdit::ReplaceSelection(std::string_view text) {
  std::string t = Text();
  const auto start = static_cast<size_t>(SelStart());
  const auto length = static_cast<size_t>(SelLength());
  if (maxLength_ > 0) {
    // Room left under maxLength_ once the selection is gone: max 10, text 8 and selection 2 give
    // room 4, so pasting "abcdef" inserts "abcd".
    const int64_t room =
        std::max<int64_t>(0, maxLength_ - (static_cast<int64_t>(t.size()) - static_cast<int64_t>(length)));
    text = text.substr(0, std::min(text.size(), static_cast<size_t>(room)));
  }
  // Nothing inserted and nothing removed: no change and no OnChange.
  if (text.empty() && length == 0) return;
  t.replace(start, length, text);
  anchor_ = caret_ = static_cast<int>(start + text.size());
  UserChanged(t);
}

void TEdit::KeyPress(char& key) {
  if (readOnly_) return;
  if (key == '\b') {
    if (SelLength() == 0 && SelStart() == 0) return;
    // Backspace without a selection selects the byte before the caret and deletes it.
    if (SelLength() == 0) anchor_ = SelStart() - 1, caret_ = SelStart();
    ReplaceSelection({});
    return;
  }
  if (static_cast<unsigned char>(key) < 32) return;  // other control characters type nothing
  // A full field ignores typed characters, after allowing for the selected bytes they would
  // replace.
  if (maxLength_ > 0 && static_cast<int>(Text().size()) - SelLength() >= maxLength_) return;
  ReplaceSelection(std::string_view(&key, 1));
}

bool TEdit::ClipboardKey(uint16_t key, TShiftState shift) {
  if ((shift & ssCtrl) && key == 'A') {
    SelectAll();
    return true;
  }
  const ClipAction action = ClipActionOf(key, shift);
  if (action == ClipAction::None) return false;
  // Copy and cut still copy in a read-only field; the key is then taken without changing the text.
  if ((action == ClipAction::Copy || action == ClipAction::Cut) && SelLength() > 0) SetClipboardText(SelText());
  if (readOnly_) return true;
  if (action == ClipAction::Cut && SelLength() > 0) ReplaceSelection({});
  if (action == ClipAction::Paste) {
    std::string pasted = ClipboardText();
    // Only the first line is pasted, without control bytes; with no break, find gives npos and
    // substr keeps it all.
    pasted = pasted.substr(0, pasted.find_first_of("\r\n"));
    std::erase_if(pasted, [](char c) { return static_cast<unsigned char>(c) < 32; });
    ReplaceSelection(pasted);
  }
  return true;
}

void TEdit::KeyDown(uint16_t& key, TShiftState shift) {
  const int size = static_cast<int>(Text().size());
  const bool extend = (shift & ssShift) != 0;
  // Shift keeps the anchor and extends; otherwise the selection collapses at the target.
  auto move = [&](int to) { Select(extend ? anchor_ : to, to); };
  // Clipboard keys skip the movement keys below.
  if (ClipboardKey(key, shift)) {
    TWinControl::KeyDown(key, shift);
    return;
  }
  switch (key) {
    case VK_HOME:
      move(0);
      break;
    case VK_END:
      move(size);
      break;
    case VK_LEFT:
      move(extend || SelLength() == 0 ? caret_ - 1 : SelStart() - 1);
      break;
    case VK_RIGHT:
      move(extend || SelLength() == 0 ? caret_ + 1 : SelStart() + SelLength());
      break;
    case VK_DELETE:
      if (!readOnly_ && (SelLength() > 0 || SelStart() < size)) {
        // Delete without a selection selects the byte after the caret and deletes it.
        if (SelLength() == 0) anchor_ = SelStart() + 1, caret_ = SelStart();
        ReplaceSelection({});
      }
      break;
    default:
      break;
  }
  TWinControl::KeyDown(key, shift);
}

void TEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == TMouseButton::mbLeft) {
    const int at = PositionAt(x);
    // A double click selects the word at the pressed position.
    if (shift & ssDouble) {
      const auto [begin, end] = WordAt(Text(), at);
      Select(begin, end);
    } else {
      Select((shift & ssShift) ? anchor_ : at, at);
      // Dragging with the left button then moves the caret from the kept anchor.
      selecting_ = true;
    }
  }
  TWinControl::MouseDown(button, shift, x, y);
}

void TEdit::MouseMove(TShiftState shift, int x, int y) {
  if (selecting_ && (shift & ssLeft)) Select(anchor_, PositionAt(x));
  TWinControl::MouseMove(shift, x, y);
}

void TEdit::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == TMouseButton::mbLeft) selecting_ = false;
  TWinControl::MouseUp(button, shift, x, y);
}

void TEdit::WndProc(TMessage& m) {
  if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) {
    // A click focuses without selecting all; the press places the caret.
    // Its focus change may free the edit.
    const auto alive = Lifetime();
    // Set only while the press is handled, so WM_SETFOCUS reaching Dispatch does not select all;
    // cleared on the way out, on an exception too, unless the edit was freed.
    clickFocus_ = true;
    try {
      TWinControl::WndProc(m);
    } catch (...) {
      if (!alive.expired()) clickFocus_ = false;
      throw;
    }
    if (!alive.expired()) clickFocus_ = false;
    return;
  }
  TWinControl::WndProc(m);
}

void TEdit::Dispatch(TMessage& m) {
  if (m.Msg == WM_SETFOCUS) {
    // Focus with autoSelect_ selects all unless it came from a click; a click's focus, or no
    // autoSelect_, puts the caret at the end.
    if (autoSelect_ && !clickFocus_)
      SelectAll();
    else
      SetSelStart(static_cast<int>(Text().size()));
  }
  // Losing focus ends any drag selection.
  if (m.Msg == WM_KILLFOCUS) selecting_ = false;
  TWinControl::Dispatch(m);
}

// ---- TMemo ----

namespace {

constexpr int kWheelRows = 3;

// Text split at CR LF (or a lone CR or LF), keeping an empty last line.
std::vector<std::string> SplitLines(std::string_view text) {
  // Starts with one empty line, so "" gives one line, "a\r\n" gives "a" and "", and "a\r\rb" gives
  // three.
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') {
      lines.back() += text[i];
      continue;
    }
    // CR LF is one break; a lone CR or LF is one as well.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    lines.emplace_back();
  }
  return lines;
}

// Orders positions by line, then column.
bool Before(TPoint a, TPoint b) { return a.Y < b.Y || (a.Y == b.Y && a.X < b.X); }

}  // namespace

TMemo::TMemo(TComponent* owner) : TWinControl(owner) {
  SetBoundsQuiet(0, 0, 185, 89);
  SetTabStop(true);
  SetColor(clWindow);
  SetControlStyle(ControlStyle() & ~csClickEvents);
}

std::string TMemo::MemoText() const {
  std::string t = lines_.Text();
  // Drops the last two bytes, the break after the last line, so the text matches Offset, which
  // counts two bytes per break.
  if (t.size() >= 2) t.resize(t.size() - 2);
  return t;
}

void TMemo::SetMemoText(std::string_view text) {
  lines_.SetText(text);
  Invalidate();
}

bool TMemo::WantsKey(uint16_t key, TShiftState shift) const {
  if (key == VK_RETURN) return wantReturns_;
  if (key == VK_TAB) return wantTabs_;
  return TWinControl::WantsKey(key, shift);
}

TRect TMemo::Inside() const {
  // A single border takes 2 pixels on each side.
  const int edge = borderStyle_ == TBorderStyle::bsSingle ? 2 : 0;
  return {edge, edge, std::max(edge, Width() - edge), std::max(edge, Height() - edge)};
}

static bool HasVertical(TScrollStyle s) { return s == TScrollStyle::ssVertical || s == TScrollStyle::ssBoth; }
static bool HasHorizontal(TScrollStyle s) { return s == TScrollStyle::ssHorizontal || s == TScrollStyle::ssBoth; }

TRect TMemo::TextArea() const {
  const TRect r = Inside();
  // Text starts 2 pixels in and 1 down, and stops short of the scroll bars the style shows.
  return {r.Left + 2, r.Top + 1, r.Right - (HasVertical(scrollBars_) ? TScrollBar::kWidth : 0) - 1,
          r.Bottom - (HasHorizontal(scrollBars_) ? TScrollBar::kWidth : 0)};
}

TRect TMemo::BarArea() const {
  const TRect r = Inside();
  if (!HasVertical(scrollBars_)) return {};
  return {r.Right - TScrollBar::kWidth, r.Top, r.Right,
          r.Bottom - (HasHorizontal(scrollBars_) ? TScrollBar::kWidth : 0)};
}

int TMemo::RowHeight() const { return std::max(1, FontEngine::Instance().Metrics(Font()).Height); }

int TMemo::VisibleRows() const { return std::max(1, TextArea().Height() / RowHeight()); }

// Widths as the painting measures them: tabs to the next stop of eight
// average characters.
int TMemo::TextWidth(std::string_view s) const {
  FontEngine& engine = FontEngine::Instance();
  const int tab = 8 * engine.Metrics(Font()).AveCharWidth;
  int w = 0;
  for (char ch : s)
    w = ch == '\t' ? (tab > 0 ? (w / tab + 1) * tab : w) : w + engine.TextWidth(Font(), std::string_view(&ch, 1));
  return w;
}

// Lines broken at spaces so each row fits the text area (a word wider than
// it stays whole), as the painting of wrapped text does.
std::vector<TMemo::Row> TMemo::Rows() const {
  std::vector<Row> rows;
  // A horizontal scroll bar turns wrapping off.
  const bool wrap = wordWrap_ && !HasHorizontal(scrollBars_);
  const int width = TextArea().Width();
  for (int n = 0; n < std::max(1, lines_.Count()); ++n) {
    const std::string_view p = n < lines_.Count() ? std::string_view(lines_[n]) : std::string_view();
    const int end = static_cast<int>(p.size());
    if (!wrap) {
      rows.push_back({n, 0, end, end});
      continue;
    }
    int pos = 0;
    // The do loop gives an empty line one row.
    do {
      int lineEnd = pos;
      int i = pos;
      bool first = true;
      while (i < end) {
        // Each step takes the spaces and the word after them; the first word of a row is taken
        // even when it is wider than the area.
        int j = i;
        while (j < end && p[static_cast<size_t>(j)] == ' ') ++j;
        while (j < end && p[static_cast<size_t>(j)] != ' ') ++j;
        // With 10-pixel characters and width 50, "aa bb cc" gives rows [0, 5) continuing at 6, and
        // [6, 8).
        if (!first && TextWidth(p.substr(static_cast<size_t>(pos), static_cast<size_t>(j - pos))) > width) break;
        lineEnd = j;
        while (j < end && p[static_cast<size_t>(j)] == ' ') ++j;
        i = j;
        first = false;
      }
      // End stops before trailing spaces; Next, after them, is where the following row starts.
      rows.push_back({n, pos, lineEnd, i});
      pos = i;
    } while (pos < end);
  }
  return rows;
}

TPoint TMemo::Clamped(const platform::os::TStringList& lines, TPoint p) {
  // No lines: every position is (0, 0).
  if (lines.Count() == 0) return {0, 0};
  const int line = std::clamp(p.Y, 0, lines.Count() - 1);
  return {std::clamp(p.X, 0, static_cast<int>(lines[line].size())), line};
}

TPoint TMemo::CaretPos() const { return Clamped(lines_, caret_); }

void TMemo::SetCaretPos(TPoint p) { MoveCaret(p, false); }

int TMemo::RowOf(const std::vector<Row>& rows, TPoint p) const {
  for (size_t r = 0; r < rows.size(); ++r) {
    const bool lastOfLine = r + 1 == rows.size() || rows[r + 1].Line != rows[r].Line;
    // A position at a wrap point (X equal to Next) belongs to the following row; the last row of a
    // line takes every X up to its end. Unfound positions give row 0.
    if (rows[r].Line == p.Y && p.X >= rows[r].Start && (lastOfLine || p.X < rows[r].Next)) return static_cast<int>(r);
  }
  return 0;
}

int TMemo::XOf(const Row& row, int column) const {
  if (row.Line >= lines_.Count()) return 0;
  // Pixel width from the row's start to the column, 0 before it.
  return TextWidth(std::string_view(lines_[row.Line])
                       .substr(static_cast<size_t>(row.Start), static_cast<size_t>(std::max(0, column - row.Start))));
}

// The caret position of a row nearest pixel x (from the row's start).
TPoint TMemo::PositionIn(const std::vector<Row>& rows, int row, int x) const {
  const Row& r = rows[static_cast<size_t>(std::clamp(row, 0, static_cast<int>(rows.size()) - 1))];
  if (r.Line >= lines_.Count()) return {0, 0};
  const bool lastOfLine = &r == &rows.back() || (&r + 1)->Line != r.Line;
  // A wrapped row's last position is its next row's first: stop before it.
  const int stop = lastOfLine ? r.Next : std::max(r.Start, r.Next - 1);
  const std::string_view text =
      std::string_view(lines_[r.Line]).substr(static_cast<size_t>(r.Start), static_cast<size_t>(stop - r.Start));
  return {r.Start + NearestPosition(Font(), text, x), r.Line};
}

TPoint TMemo::PositionAt(int x, int y) const {
  const std::vector<Row> rows = Rows();
  const TRect area = TextArea();
  // A y above the area asks for the row before TopRow; PositionIn clamps the row into range.
  const int row = TopRow() + (y >= area.Top ? (y - area.Top) / RowHeight() : -1);
  return PositionIn(rows, row, x - area.Left);
}

size_t TMemo::Offset(TPoint p) const {
  size_t offset = 0;
  // Each earlier line counts its bytes plus a two-byte break; the column is added unchecked.
  for (int i = 0; i < p.Y && i < lines_.Count(); ++i) offset += lines_[i].size() + 2;
  return offset + static_cast<size_t>(p.X);
}

// Clamped on reading, since the row count changes with the text and the width.
int TMemo::TopRow() const { return std::clamp(topRow_, 0, std::max(0, RowCount() - VisibleRows())); }

void TMemo::SetTopRow(int row) {
  topRow_ = std::clamp(row, 0, std::max(0, RowCount() - VisibleRows()));
  Invalidate();
}

void TMemo::ScrollToCaret() {
  const std::vector<Row> rows = Rows();
  const int row = RowOf(rows, CaretPos());
  int top = TopRow();
  if (row < top) top = row;
  // Scrolls the least that brings the caret's row into view.
  if (row >= top + VisibleRows()) top = row - VisibleRows() + 1;
  SetTopRow(top);
}

void TMemo::MoveCaret(TPoint to, bool extend) {
  caret_ = Clamped(lines_, to);
  // Without extend the selection collapses to the caret.
  if (!extend) anchor_ = caret_;
  ScrollToCaret();
}

std::string TMemo::SelText() const {
  TPoint a = Clamped(lines_, anchor_);
  TPoint b = CaretPos();
  if (Before(b, a)) std::swap(a, b);
  return MemoText().substr(Offset(a), Offset(b) - Offset(a));
}

void TMemo::SelectAll() {
  anchor_ = {0, 0};
  caret_ = lines_.Count() > 0 ? TPoint{static_cast<int>(lines_[lines_.Count() - 1].size()), lines_.Count() - 1}
                              : TPoint{0, 0};
  Invalidate();
}

// The user's edit: the selection becomes text, the caret follows it.
void TMemo::ReplaceSelection(std::string_view text) {
  TPoint a = Clamped(lines_, anchor_);
  TPoint b = CaretPos();
  if (Before(b, a)) std::swap(a, b);
  std::string all = MemoText();
  const size_t at = Offset(a);
  // The edit is made on the flat text and the lines split again; an empty result leaves lines_
  // with no lines at all.
  all.replace(at, Offset(b) - at, text);
  const std::vector<std::string> lines = SplitLines(all);
  lines_.Clear();
  if (!all.empty())
    for (const std::string& line : lines) lines_.Add(line);
  // The caret after the inserted text: count its lines.
  const std::vector<std::string> inserted = SplitLines(text);
  // Inserting "x\r\nyz" at (3, 2) puts the caret at (2, 3); inserting "ab" there puts it at (5,
  // 2).
  TPoint caret{static_cast<int>(inserted.back().size()) + (inserted.size() == 1 ? a.X : 0),
               a.Y + static_cast<int>(inserted.size()) - 1};
  MoveCaret(caret, false);
  Invalidate();
  if (OnChange) OnChange(this);
}

void TMemo::KeyPress(char& key) {
  if (readOnly_) return;
  const TPoint caret = CaretPos();
  const bool selection = Clamped(lines_, anchor_) != caret;
  if (key == '\r') {
    // Enter types CR LF only when wantReturns_ is set.
    if (wantReturns_) ReplaceSelection("\r\n");
  } else if (key == '\b') {
    if (!selection) {
      // Backspace at a line's start selects the break before it, joining the line to the previous
      // one; at (0, 0) it does nothing.
      if (caret.X > 0)
        anchor_ = {caret.X - 1, caret.Y};
      else if (caret.Y > 0)
        anchor_ = {static_cast<int>(lines_[caret.Y - 1].size()), caret.Y - 1};
      else
        return;
    }
    ReplaceSelection({});
  } else if (key == '\t' ? wantTabs_ : static_cast<unsigned char>(key) >= 32) {
    ReplaceSelection(std::string_view(&key, 1));
  }
}

void TMemo::KeyDown(uint16_t& key, TShiftState shift) {
  const bool extend = (shift & ssShift) != 0;
  const bool ctrl = (shift & ssCtrl) != 0;
  // Rows and the caret's pixel x are taken before the key, so vertical moves keep the column in
  // pixels.
  const std::vector<Row> rows = Rows();
  const TPoint caret = CaretPos();
  const int row = RowOf(rows, caret);
  const Row& here = rows[static_cast<size_t>(row)];
  const int x = XOf(here, caret.X);
  const TPoint last = lines_.Count() > 0
                          ? TPoint{static_cast<int>(lines_[lines_.Count() - 1].size()), lines_.Count() - 1}
                          : TPoint{0, 0};
  const ClipAction action = ClipActionOf(key, shift);
  if (ctrl && key == 'A') {
    SelectAll();
  } else if (action != ClipAction::None) {
    const bool selection = Clamped(lines_, anchor_) != caret;
    if ((action == ClipAction::Copy || action == ClipAction::Cut) && selection) SetClipboardText(SelText());
    if (!readOnly_ && action == ClipAction::Cut && selection) ReplaceSelection({});
    // Memo pastes keep line breaks and control bytes.
    if (!readOnly_ && action == ClipAction::Paste) ReplaceSelection(ClipboardText());
  } else {
    switch (key) {
      case VK_LEFT:
        MoveCaret(caret.X > 0   ? TPoint{caret.X - 1, caret.Y}
                  : caret.Y > 0 ? TPoint{static_cast<int>(lines_[caret.Y - 1].size()), caret.Y - 1}
                                : caret,
                  extend);
        break;
      case VK_RIGHT:
        MoveCaret(caret.Y < lines_.Count() && caret.X < static_cast<int>(lines_[caret.Y].size())
                      ? TPoint{caret.X + 1, caret.Y}
                  : caret.Y + 1 < lines_.Count() ? TPoint{0, caret.Y + 1}
                                                 : caret,
                  extend);
        break;
      case VK_UP:
      case VK_DOWN:
      case VK_PRIOR:
      case VK_NEXT: {
        const int step = key == VK_UP ? -1 : key == VK_DOWN ? 1 : key == VK_PRIOR ? -VisibleRows() : VisibleRows();
        const int to = std::clamp(row + step, 0, static_cast<int>(rows.size()) - 1);
        // Page keys scroll the view by as many rows as the caret moves: with 10 visible rows, row
        // 3 goes to 13 and the top moves 10.
        if (key == VK_PRIOR || key == VK_NEXT) SetTopRow(TopRow() + (to - row));
        MoveCaret(to == row ? caret : PositionIn(rows, to, x), extend);
        break;
      }
      case VK_HOME:
        MoveCaret(ctrl ? TPoint{0, 0} : TPoint{here.Start, here.Line}, extend);
        break;
      case VK_END: {
        // A wrapped row ends before the spaces where the next row begins.
        const bool lastOfLine = &here == &rows.back() || (&here + 1)->Line != here.Line;
        // End on a wrapped row stops at its End; on a line's last row it goes to the line's end.
        MoveCaret(ctrl ? last : TPoint{lastOfLine ? here.Next : here.End, here.Line}, extend);
        break;
      }
      case VK_DELETE:
        if (readOnly_) break;
        if (Clamped(lines_, anchor_) == caret) {
          if (caret == last) break;
          // At a line's end the next line's start is selected, so the break is deleted; at the
          // very end nothing happens.
          anchor_ = caret.Y < lines_.Count() && caret.X < static_cast<int>(lines_[caret.Y].size())
                        ? TPoint{caret.X + 1, caret.Y}
                        : TPoint{0, caret.Y + 1};
        }
        ReplaceSelection({});
        break;
      default:
        break;
    }
  }
  TWinControl::KeyDown(key, shift);
}

// Gives the bar the current geometry; MouseDown calls it before hit-testing the bar.
void TMemo::SyncBar() { bar_.Set(BarArea(), RowCount(), VisibleRows(), TopRow()); }

void TMemo::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == TMouseButton::mbLeft) {
    SyncBar();
    if (bar_.Press(TPoint{x, y})) {
      SetTopRow(bar_.Position());
    } else if (shift & ssDouble) {
      const TPoint at = PositionAt(x, y);
      const auto [begin, end] =
          WordAt(lines_.Count() > at.Y ? std::string_view(lines_[at.Y]) : std::string_view(), at.X);
      // Anchor at the word's start, caret at its end.
      anchor_ = {begin, at.Y};
      MoveCaret({end, at.Y}, true);
    } else {
      MoveCaret(PositionAt(x, y), (shift & ssShift) != 0);
      selecting_ = true;
    }
  }
  TWinControl::MouseDown(button, shift, x, y);
}

void TMemo::MouseMove(TShiftState shift, int x, int y) {
  if (shift & ssLeft) {
    if (bar_.Drag(TPoint{x, y}))
      SetTopRow(bar_.Position());
    else if (selecting_)
      MoveCaret(PositionAt(x, y), true);
  }
  TWinControl::MouseMove(shift, x, y);
}

void TMemo::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == TMouseButton::mbLeft) {
    selecting_ = false;
    bar_.Release();
  }
  TWinControl::MouseUp(button, shift, x, y);
}

void TMemo::Dispatch(TMessage& m) {
  if (m.Msg == WM_MOUSEWHEEL) {
    // One notch forward scrolls up 3 rows; deltas under WHEEL_DELTA give 0.
    SetTopRow(TopRow() - WheelDelta(m.WParam) / WHEEL_DELTA * kWheelRows);
    m.Result = 1;
    return;
  }
  if (m.Msg == WM_KILLFOCUS) {
    selecting_ = false;
    bar_.Release();
  }
  TWinControl::Dispatch(m);
}

void TMemo::PaintControl() {
  TWinControl::PaintControl();
  detail::PaintWithCanvas(this, [this](TCanvas& c) {
    TRect r = detail::PaintField(c, ClientRect(), Color(), borderStyle_ == TBorderStyle::bsSingle);
    const TRect text = TextArea();
    const std::vector<Row> rows = Rows();
    const int height = RowHeight();
    TPoint a = Clamped(lines_, anchor_);
    TPoint b = CaretPos();
    if (Before(b, a)) std::swap(a, b);
    const bool focused = Focused();
    for (int i = TopRow(), y = text.Top; i < static_cast<int>(rows.size()) && y < text.Bottom; ++i, y += height) {
      const Row& row = rows[static_cast<size_t>(i)];
      // An empty lines_ still has row 0; it draws nothing.
      if (row.Line >= lines_.Count()) break;
      const std::string_view line(lines_[row.Line]);
      c.Font().SetColor(EffectivelyEnabled() ? Font().Color() : clGrayText);
      c.Brush().SetStyle(TBrushStyle::bsClear);
      c.Handle();
      TRect place{text.Left, y, text.Right, text.Bottom};
      c.DrawText(line.substr(static_cast<size_t>(row.Start), static_cast<size_t>(row.End - row.Start)), place,
                 DT_NOPREFIX | DT_EXPANDTABS | DT_SINGLELINE);
      // The selected part of this row.
      const TPoint rowBegin{row.Start, row.Line};
      const TPoint rowEnd{row.Next, row.Line};
      // The selection clipped to this row's [Start, Next).
      const TPoint from = Before(a, rowBegin) ? rowBegin : a;
      const TPoint to = Before(rowEnd, b) ? rowEnd : b;
      if (focused && Before(from, to)) {
        const int x0 = text.Left + XOf(row, from.X);
        const int x1 = text.Left + XOf(row, to.X);
        c.Brush().SetStyle(TBrushStyle::bsSolid);
        c.Brush().SetColor(clHighlight);
        c.Font().SetColor(clHighlightText);
        c.TextRect({x0, y, std::min(x1, text.Right), std::min(y + height, text.Bottom)}, x0, y,
                   line.substr(static_cast<size_t>(from.X), static_cast<size_t>(to.X - from.X)));
      }
      // The caret is drawn only with no selection, on its own row.
      if (focused && a == b && i == RowOf(rows, b)) {
        const int x = text.Left + XOf(row, b.X);
        c.Brush().SetStyle(TBrushStyle::bsSolid);
        c.Brush().SetColor(clWindowText);
        c.FillRect({x, y, x + 1, std::min(y + height, text.Bottom)});
      }
    }
    if (HasVertical(scrollBars_)) {
      SyncBar();
      bar_.Paint(c, true);
    }
    if (HasHorizontal(scrollBars_)) {
      // The horizontal bar is drawn as a track with left and right arrow buttons.
      const TRect track{r.Left, r.Bottom - TScrollBar::kWidth,
                        r.Right - (HasVertical(scrollBars_) ? TScrollBar::kWidth : 0), r.Bottom};
      c.Brush().SetStyle(TBrushStyle::bsSolid);
      c.Brush().SetColor(cl3DLight);
      c.FillRect(track);
      DrawFrameControl(c.Handle(), {track.Left, track.Top, track.Left + TScrollBar::kWidth, track.Bottom}, DFC_SCROLL,
                       DFCS_SCROLLLEFT);
      DrawFrameControl(c.Handle(), {track.Right - TScrollBar::kWidth, track.Top, track.Right, track.Bottom}, DFC_SCROLL,
                       DFCS_SCROLLRIGHT);
    }
    // The corner where the two bars meet is filled.
    if (HasVertical(scrollBars_) && HasHorizontal(scrollBars_)) {
      c.Brush().SetColor(clBtnFace);
      c.FillRect({r.Right - TScrollBar::kWidth, r.Bottom - TScrollBar::kWidth, r.Right, r.Bottom});
    }
  });
}

}  // namespace platform::ui
