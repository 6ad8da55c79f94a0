/*
 * Implements TStringGrid: cell text is stored sparsely in per-row vectors, column widths fall back
 * to a default, and the current cell and top row are stored as set and clamped into range whenever
 * they are read. Painting, hit testing and the scroll bar share one layout: each cell is its width
 * or DefaultRowHeight plus a one-pixel line, with the fixed rows at the top and then the rows from
 * TopRow. Cell clicks, the wheel and the arrow and page keys go through SelectCellByUser, which
 * asks OnSelectCell, moves the current cell, scrolls it into view and raises Click; the bar only
 * moves TopRow.
 */
#include "platform/ui/Grid.h"

#include <algorithm>

#include <vector>

#include "platform/ui/Frames.h"
#include "platform/ui/Paint.h"

namespace platform::ui {

TStringGrid::TStringGrid(TComponent* owner) : TWinControl(owner) {
  SetBoundsQuiet(0, 0, 320, 120);
  SetTabStop(true);
  SetColor(clWindow);
  SetControlStyle(ControlStyle() & ~csClickEvents);
}

void TStringGrid::SetColCount(int n) {
  // Text of columns past a smaller count stays in cells_ and colWidths_; Cells hides it by
  // checking ColCount.
  colCount_ = std::clamp(n, 0, kMaxCount);
  Invalidate();
}

void TStringGrid::SetRowCount(int n) {
  rowCount_ = std::clamp(n, 0, kMaxCount);
  // Stored rows past the new count are dropped. row_ and topRow_ are left as they are and clamped
  // when read.
  if (static_cast<int>(cells_.size()) > rowCount_) cells_.resize(static_cast<size_t>(rowCount_));
  Invalidate();
}

void TStringGrid::SetFixedCols(int n) {
  // Stored up to kMaxCount; FixedCols caps it at ColCount on each read. Example: 3 fixed columns
  // with 2 columns read as 2, and as 3 again after SetColCount(5).
  fixedCols_ = std::clamp(n, 0, kMaxCount);
  Invalidate();
}

void TStringGrid::SetFixedRows(int n) {
  fixedRows_ = std::clamp(n, 0, kMaxCount);
  Invalidate();
}

std::string TStringGrid::Cells(int col, int row) const {
  if (row < 0 || row >= RowCount() || col < 0 || col >= ColCount()) return {};
  if (row >= static_cast<int>(cells_.size())) return {};
  const auto& r = cells_[static_cast<size_t>(row)];
  return col < static_cast<int>(r.size()) ? r[static_cast<size_t>(col)] : std::string();
}

void TStringGrid::SetCells(int col, int row, std::string_view text) {
  if (row < 0 || row >= RowCount() || col < 0 || col >= ColCount())
    throw EInvalidGridOperation("Grid index out of range");
  // Storage grows only as far as the cell written. Example: SetCells(3, 2, "x") on an empty grid
  // gives three rows, and only row 2 has four entries; cells never written read as "".
  if (row >= static_cast<int>(cells_.size())) cells_.resize(static_cast<size_t>(row) + 1);
  auto& r = cells_[static_cast<size_t>(row)];
  if (col >= static_cast<int>(r.size())) r.resize(static_cast<size_t>(col) + 1);
  r[static_cast<size_t>(col)] = std::string(text);
  Invalidate();
}

int TStringGrid::ColWidths(int col) const {
  if (col < 0 || col >= ColCount()) return 0;
  const auto i = static_cast<size_t>(col);
  return i < colWidths_.size() && colWidths_[i] > 0 ? colWidths_[i] : colWidth_;
}

void TStringGrid::SetColWidths(int col, int w) {
  if (col < 0 || col >= ColCount()) throw EInvalidGridOperation("Grid index out of range");
  const auto i = static_cast<size_t>(col);
  if (i >= colWidths_.size()) colWidths_.resize(i + 1, 0);
  colWidths_[i] = std::clamp(w, 1, 32767);
  Invalidate();
}

int TStringGrid::ColLeft(int col) const {
  int x = 0;
  // Each column adds its width plus one line pixel, so with width 64 ColLeft(2) is 130. The sum
  // stops once x reaches ClientWidth, so a column past the right edge gets a value at or beyond
  // that edge, not its exact left.
  for (int c = 0; c < col && x < ClientWidth(); ++c) x += ColWidths(c) + 1;
  return x;
}

int TStringGrid::Row() const {
  // Example: with 5 rows, 1 fixed row and row_ 7, this reads 4, so shrinking the grid never leaves
  // Row past the last row.
  if (RowCount() <= FixedRows()) return -1;
  return std::clamp(row_, FixedRows(), RowCount() - 1);
}

int TStringGrid::Col() const {
  if (ColCount() <= FixedCols()) return -1;
  return std::clamp(col_, FixedCols(), ColCount() - 1);
}

void TStringGrid::SetRow(int row) {
  if (row < FixedRows() || row >= RowCount()) throw EInvalidGridOperation("Grid index out of range");
  row_ = row;
  ScrollIntoView(row);
  Invalidate();
}

void TStringGrid::SetCol(int col) {
  if (col < FixedCols() || col >= ColCount()) throw EInvalidGridOperation("Grid index out of range");
  col_ = col;
  Invalidate();
}

int TStringGrid::VisibleRows() const {
  // Example: client height 120, row height 24 and one fixed row give (120 - 25) / 25 = 3. The
  // result is never below 1, even when the client is too small for a row.
  return std::max(1, (ClientHeight() - FixedRows() * (rowHeight_ + 1)) / (rowHeight_ + 1));
}

int TStringGrid::TopRow() const {
  // The upper bound keeps the last page full. Example: 10 rows, 1 fixed and 3 visible keep TopRow
  // within 1..7.
  return std::clamp(topRow_, FixedRows(), std::max(FixedRows(), RowCount() - VisibleRows()));
}

void TStringGrid::SetTopRow(int row) {
  topRow_ = row;
  Invalidate();
}

void TStringGrid::ScrollIntoView(int row) {
  if (row < 0) return;
  if (row < TopRow()) SetTopRow(row);
  // This test uses the TopRow set by the test above; a row below the page becomes the last visible
  // row. Example: with 3 visible, row 9 gives TopRow 7.
  if (row >= TopRow() + VisibleRows()) SetTopRow(row - VisibleRows() + 1);
}

int TStringGrid::CellsWidth() const { return std::max(0, ClientWidth() - (BarShown() ? TScrollBar::kWidth : 0)); }

void TStringGrid::SyncBar() {
  // The range is the non-fixed rows, the page is the visible rows and the position is TopRow's
  // offset below the fixed rows; a hidden bar gets an empty rectangle.
  bar_.Set(BarShown() ? TRect{CellsWidth(), 0, ClientWidth(), ClientHeight()} : TRect{}, RowCount() - FixedRows(),
           VisibleRows(), TopRow() - FixedRows());
}

void TStringGrid::PaintControl() {
  TWinControl::PaintControl();
  detail::PaintWithCanvas(this, [this](TCanvas& c) {
    const int h = rowHeight_ + 1;
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.Brush().SetColor(Color());
    c.FillRect(ClientRect());
    const bool enabled = EffectivelyEnabled();
    const int current = Row();
    // Rows shown: the fixed rows, then the others from TopRow.
    std::vector<int> rows;
    for (int r = 0; r < FixedRows(); ++r) rows.push_back(r);
    // Rows are collected while their top is above the client's bottom, so a partly visible last
    // row is drawn too.
    for (int r = TopRow(), y = FixedRows() * h; r < RowCount() && y < ClientHeight(); ++r, y += h) rows.push_back(r);
    for (size_t i = 0; i < rows.size(); ++i) {
      const int row = rows[i];
      const int y = static_cast<int>(i) * h;
      if (y >= ClientHeight()) break;
      for (int col = 0, x = 0; col < ColCount() && x < CellsWidth(); x += ColWidths(col) + 1, ++col) {
        const TRect cell{x, y, x + ColWidths(col), y + rowHeight_};
        const bool fixed = row < FixedRows() || col < FixedCols();
        // Only non-fixed cells are highlighted; with goRowSelect the whole current row is.
        const bool selected = !fixed && row == current && (col == Col() || (options_ & goRowSelect) != 0);
        c.Brush().SetStyle(TBrushStyle::bsSolid);
        c.Brush().SetColor(fixed ? clBtnFace : selected ? clHighlight : Color());
        c.FillRect(cell);
        if (fixed) {
          TRect edge = cell;
          DrawEdge(c.Handle(), edge, BDR_RAISEDINNER, BF_RECT);
        }
        c.Font().SetColor(!enabled ? clGrayText : selected ? clHighlightText : Font().Color());
        c.Brush().SetStyle(TBrushStyle::bsClear);
        c.Handle();
        TRect text{cell.Left + 2, cell.Top + 2, cell.Right - 2, cell.Bottom};
        c.DrawText(Cells(col, row), text, DT_SINGLELINE | DT_NOPREFIX);
        // Lines right of and below the cell.
        const TGridOptions lineOptions = fixed ? (goFixedVertLine | goFixedHorzLine) : (goVertLine | goHorzLine);
        // Each line is one pixel right of and below the cell, matching the +1 in the layout.
        if ((options_ & lineOptions) == 0) continue;
        c.Brush().SetStyle(TBrushStyle::bsSolid);
        c.Brush().SetColor(fixed ? cl3DDkShadow : clBtnFace);
        c.FillRect({cell.Right, cell.Top, cell.Right + 1, cell.Bottom + 1});
        c.FillRect({cell.Left, cell.Bottom, cell.Right + 1, cell.Bottom + 1});
      }
    }
    if (BarShown()) {
      SyncBar();
      bar_.Paint(c, enabled);
    }
  });
}

bool TStringGrid::MouseToCell(TPoint p, int& col, int& row) const {
  // A point on the scroll bar, right of CellsWidth, is on no cell.
  if (!ClientRect().Contains(p) || p.X >= CellsWidth()) return false;
  const int h = rowHeight_ + 1;
  // Example: row height 24 makes h 25, so y = 60 is screen row 2; with one fixed row and TopRow 3
  // that is row 4.
  int r = p.Y / h;
  if (r >= FixedRows()) r = TopRow() + (r - FixedRows());
  int c = 0;
  // Walks the columns' right edges; a point on a column's line belongs to that column.
  for (int right = ColWidths(0) + 1; c < ColCount() && p.X >= right; right += ColWidths(c) + 1) ++c;
  if (r >= RowCount() || c >= ColCount()) return false;
  col = c;
  row = r;
  return true;
}

bool TStringGrid::SelectCellByUser(int col, int row) {
  // Fixed cells are refused before OnSelectCell is asked. Choosing the current cell again still
  // asks OnSelectCell and raises Click.
  if (row < FixedRows() || row >= RowCount() || col < FixedCols() || col >= ColCount()) return false;
  bool canSelect = true;
  if (OnSelectCell && !Survives([&] { OnSelectCell(this, col, row, canSelect); })) return false;
  if (!canSelect) return false;
  row_ = row;
  col_ = col;
  ScrollIntoView(row);
  Invalidate();
  Click();
  return true;
}

void TStringGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // The bar's geometry is refreshed before its hit test, since the size or row count may have
  // changed since the last paint.
  SyncBar();
  if (button == TMouseButton::mbLeft && bar_.Press(TPoint{x, y})) {
    // A press on the bar moves TopRow only; the current cell stays where it is.
    SetTopRow(FixedRows() + bar_.Position());
    TWinControl::MouseDown(button, shift, x, y);
    return;
  }
  // The second press of a double click selects nothing; DblClick follows the base handling
  // instead.
  if (button == TMouseButton::mbLeft && !(shift & ssDouble)) {
    int c = 0, r = 0;
    if (MouseToCell(TPoint{x, y}, c, r) && !Survives([&] { SelectCellByUser(c, r); })) return;  // freed by the choice
  }
  TWinControl::MouseDown(button, shift, x, y);
  if (button == TMouseButton::mbLeft && (shift & ssDouble)) DblClick();
}

void TStringGrid::MouseMove(TShiftState shift, int x, int y) {
  if ((shift & ssLeft) && bar_.Drag(TPoint{x, y})) SetTopRow(FixedRows() + bar_.Position());
  TWinControl::MouseMove(shift, x, y);
}

void TStringGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == TMouseButton::mbLeft) bar_.Release();
  TWinControl::MouseUp(button, shift, x, y);
}

void TStringGrid::Dispatch(TMessage& m) {
  if (m.Msg == WM_MOUSEWHEEL) {
    const int row = Row();
    // Each WHEEL_DELTA of rotation moves one row, and forward rotation moves up. Example: a delta
    // of 240 moves two rows up; a delta below WHEEL_DELTA divides to 0 and chooses the current
    // cell again.
    if (row >= 0 && Col() >= 0)
      SelectCellByUser(Col(), std::clamp(row - WheelDelta(m.WParam) / WHEEL_DELTA, FixedRows(), RowCount() - 1));
    // The wheel is handled here and is not passed on to TWinControl::Dispatch.
    m.Result = 1;
    return;
  }
  if (m.Msg == WM_KILLFOCUS) bar_.Release();
  TWinControl::Dispatch(m);
}

void TStringGrid::KeyDown(uint16_t& key, TShiftState shift) {
  const auto alive = Lifetime();  // the choice's handlers may free the grid
  const int row = Row();
  const int col = Col();
  if (row >= 0 && col >= 0) {
    switch (key) {
      case VK_DOWN:
        if (row + 1 < RowCount()) SelectCellByUser(col, row + 1);
        break;
      case VK_UP:
        if (row - 1 >= FixedRows()) SelectCellByUser(col, row - 1);
        break;
      case VK_HOME:
        SelectCellByUser(col, FixedRows());
        break;
      case VK_END:
        SelectCellByUser(col, RowCount() - 1);
        break;
      case VK_PRIOR:
        // Page keys move by VisibleRows, clamped to the first and last selectable rows.
        SelectCellByUser(col, std::max(row - VisibleRows(), FixedRows()));
        break;
      case VK_NEXT:
        SelectCellByUser(col, std::min(row + VisibleRows(), RowCount() - 1));
        break;
      default:
        break;
    }
  }
  // The base handling runs only while the grid still exists.
  if (!alive.expired()) TWinControl::KeyDown(key, shift);
}

}  // namespace platform::ui
