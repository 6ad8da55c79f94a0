/*
 * Implements the combo box: items, a selected index and an owned TDropDownList built with the box.
 * Presses, F4 and Alt+arrows open the list; while it is open it receives the keys and the wheel,
 * and focus, visibility or enabled changes close it. User choices go through SelectByUser: index,
 * then OnChange, then Click.
 */
#include "platform/ui/ComboBox.h"

#include <algorithm>

#include "platform/ui/Frames.h"
#include "platform/ui/Paint.h"

namespace platform::ui {

TComboBox::TComboBox(TComponent* owner) : TWinControl(owner), list_(std::make_unique<TDropDownList>(*this)) {
  SetBoundsQuiet(0, 0, 145, 21);
  SetTabStop(true);
  SetColor(clWindow);
  SetControlStyle(ControlStyle() & ~csClickEvents);
}

TComboBox::~TComboBox() = default;

void TComboBox::SetStyle(TComboBoxStyle s) {
  style_ = s;
  Invalidate();
}

// The stored index is checked on every read, since Items can shrink behind it: an index of 5 with
// three items reads as -1.
int TComboBox::ItemIndex() const { return itemIndex_ >= 0 && itemIndex_ < items_.Count() ? itemIndex_ : -1; }

void TComboBox::SetItemIndex(int index) {
  itemIndex_ = index >= 0 && index < items_.Count() ? index : -1;
  // Free-text styles copy the item into the edit text; a drop-down list shows it through ComboText
  // instead.
  if (style_ != TComboBoxStyle::csDropDownList) SetText(itemIndex_ >= 0 ? items_[itemIndex_] : std::string());
  Invalidate();
}

std::string TComboBox::ComboText() const {
  if (style_ == TComboBoxStyle::csDropDownList) return ItemIndex() >= 0 ? items_[ItemIndex()] : std::string();
  return Text();
}

void TComboBox::PaintControl() {
  TWinControl::PaintControl();
  detail::PaintWithCanvas(this, [this](TCanvas& c) {
    TRect r = detail::PaintField(c, ClientRect(), Color());
    constexpr int kButton = 16;
    const TRect button{r.Right - kButton, r.Top, r.Right, r.Bottom};
    const bool enabled = EffectivelyEnabled();
    DrawFrameControl(c.Handle(), button, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | (enabled ? 0 : DFCS_INACTIVE));
    TRect text{r.Left + 1, r.Top + 1, button.Left - 1, r.Bottom - 1};
    const bool highlight = Focused() && style_ == TComboBoxStyle::csDropDownList;
    if (highlight) {
      c.Brush().SetColor(clHighlight);
      c.FillRect(text);
    }
    c.Font().SetColor(!enabled ? clGrayText : highlight ? clHighlightText : Font().Color());
    c.Brush().SetStyle(TBrushStyle::bsClear);
    c.Handle();
    TRect inner{text.Left + 2, text.Top, text.Right, text.Bottom};
    c.DrawText(ComboText(), inner, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (highlight) DrawFocusRect(c.Handle(), text);
  });
}

void TComboBox::Clear() {
  items_.Clear();
  itemIndex_ = -1;
  SetText("");
}

void TComboBox::SelectByUser(int index) {
  if (index < 0 || index >= items_.Count()) return;
  itemIndex_ = index;
  if (style_ != TComboBoxStyle::csDropDownList) SetText(items_[index]);
  Invalidate();
  // A handler that frees the box makes Survives false, and nothing more may touch this.
  if (OnChange && !Survives([this] { OnChange(this); })) return;
  Click();
}

bool TComboBox::WantsKey(uint16_t key, TShiftState shift) const {
  // Enter and Esc are claimed only while the list is open, so KeyDown can hand them to it.
  if (list_->IsOpen() && (key == VK_RETURN || key == VK_ESCAPE)) return true;
  return TWinControl::WantsKey(key, shift);
}

void TComboBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // A box with free text drops down from its arrow only.
  const bool onArrow = x >= Width() - 2 - 16;
  // The arrow zone is the 16-pixel button plus the 2-pixel frame: on a 145-wide box, x from 127
  // on.
  if (button == TMouseButton::mbLeft && (style_ == TComboBoxStyle::csDropDownList || onArrow)) {
    if (list_->IsOpen())
      list_->Close();
    else
      list_->Open();
  }
  TWinControl::MouseDown(button, shift, x, y);
}

void TComboBox::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_KILLFOCUS:
    case CM_VISIBLECHANGED:
    case CM_ENABLEDCHANGED:
      list_->Close();
      break;
    case WM_MOUSEWHEEL:
      if (list_->IsOpen()) {
        // WheelDelta / WHEEL_DELTA gives whole notches; the message is marked handled and kept
        // from the base class.
        list_->Wheel(WheelDelta(m.WParam) / WHEEL_DELTA);
        m.Result = 1;
        return;
      }
      break;
    default:
      break;
  }
  TWinControl::Dispatch(m);
}

void TComboBox::KeyDown(uint16_t& key, TShiftState shift) {
  const auto alive = Lifetime();  // the choice's handlers may free the box
  const int n = items_.Count();
  if (list_->IsOpen()) {
    if (list_->Key(key, shift)) key = 0;
  } else if (key == VK_F4 || ((shift & ssAlt) && (key == VK_DOWN || key == VK_UP))) {
    list_->Open();
    key = 0;
  } else if (n > 0 && (key == VK_DOWN || key == VK_UP)) {
    const int cur = ItemIndex();
    // Stops at the ends; with nothing selected (-1), both Up and Down choose item 0.
    SelectByUser(key == VK_DOWN ? std::min(cur + 1, n - 1) : std::max(cur - 1, 0));
  }
  // The base KeyDown runs only if the box still exists; keys the list used arrive as 0.
  if (!alive.expired()) TWinControl::KeyDown(key, shift);
}

// Typing edits only the end of the text, then re-matches the index exactly (IndexOf) and raises
// OnChange without Click.
void TComboBox::KeyPress(char& key) {
  std::string t = Text();
  if (key == '\b') {
    if (t.empty()) return;
    t.pop_back();
  } else if (static_cast<unsigned char>(key) >= 32) {
    t += key;
  } else {
    return;
  }
  SetText(t);
  itemIndex_ = items_.IndexOf(t);
  if (OnChange) OnChange(this);
}

}  // namespace platform::ui
