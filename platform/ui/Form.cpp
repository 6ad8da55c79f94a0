/*
 * Implements top-level forms: their registration with Screen, a window handle made on demand,
 * fixed frame metrics, placement, closing, a modal loop, and activation and focus tracking.
 * Construction starts loading and AfterConstruction ends it before OnCreate, so derived
 * constructors run while loading. Showing, through CM_VISIBLECHANGED, places the form once, raises
 * it, fires OnShow and activates it, which picks a control to focus. Focus state lives in three
 * places: the thread-wide detail::Input().focus, and each form's activeControl_ and
 * focusedControl_. Steps that fire user events check a Lifetime() handle afterwards, because a
 * handler may free the form or the control.
 */
#include "platform/ui/Form.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/Backend.h"
#include "platform/ui/InputState.h"
#include "platform/ui/Screen.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/Window.h"

namespace platform::ui {

// The walk starts at component itself, so a form passed in is returned as is; nullptr when no
// owner in the chain is a form.
TCustomForm* FindOwnerForm(TComponent* component) {
  for (TComponent* c = component; c != nullptr; c = c->Owner())
    if (auto* f = dynamic_cast<TCustomForm*>(c)) return f;
  return nullptr;
}

// Forms start hidden at 0,0 with a size of 320x240; BeginLoading pairs with EndLoading in
// AfterConstruction.
TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
  SetVisible(false);
  SetBoundsQuiet(0, 0, 320, 240);
  SetColor(clBtnFace);
  SetParentFont(false);
  BeginLoading();
  Screen().AddForm(this);
}

TCustomForm::~TCustomForm() {
  Screen().RemoveForm(this);
  detail::InputState& in = detail::Input();
  // The thread focus is cleared when it points into this form, so it never outlives the form.
  if (in.focus != nullptr && (in.focus == this || in.focus->HasAncestor(this))) in.focus = nullptr;
  if (handle_ != 0) platform::win::DestroyWindow(handle_);
}

void TCustomForm::AfterConstruction() {
  TWinControl::AfterConstruction();
  // EndLoading runs first so that OnCreate sees a fully loaded form.
  EndLoading();
  DoCreate();
}

void TCustomForm::BeforeDestruction() {
  // destroyed_ keeps OnDestroy to one call even if BeforeDestruction runs again.
  if (!destroyed_) {
    destroyed_ = true;
    DoDestroy();
  }
  if (Application().MainForm() == this) Application().MainFormGone();
  TWinControl::BeforeDestruction();
}

void TCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TCustomForm::DoDestroy() {
  if (OnDestroy) OnDestroy(this);
}

platform::win::HWND TCustomForm::Handle() {
  // The handle is made on the first request and never while destroying; its messages go through
  // SafePerform to this form.
  if (handle_ == 0 && !Destroying()) {
    handle_ = platform::win::AllocateHWnd(
        [this](platform::win::HWND, platform::win::UINT msg, platform::win::WPARAM w, platform::win::LPARAM l) {
          return SafePerform(this, msg, w, l);
        });
  }
  return handle_;
}

void TCustomForm::SetMessageHandler(uint32_t msg, TMessageHandler handler) {
  // An empty handler removes the entry, so WndProc falls back to the normal path for that message.
  if (handler)
    handlers_[msg] = std::move(handler);
  else
    handlers_.erase(msg);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle s) {
  if (s == borderStyle_) return;
  // Keeps the client size across the change: a 300x200 client going from bsSingle to bsSizeable
  // gets bounds of 308x227.
  const int cw = ClientWidth();
  const int ch = ClientHeight();
  borderStyle_ = s;
  TRect f = FrameSize();
  SetBounds(Left(), Top(), cw + f.Left + f.Right, ch + f.Top + f.Bottom);
}

// Fixed frame metrics of the classic look: frame 3 (sizeable 4), caption 19
// (tool windows 15).
TRect TCustomForm::FrameSize() const {
  // Left, Right and Bottom are the frame, and Top is the frame plus the caption, e.g. bsSingle
  // gives 3+19=22 and bsSizeToolWin gives 4+15=19.
  switch (borderStyle_) {
    case TFormBorderStyle::bsNone:
      return TRect{0, 0, 0, 0};
    case TFormBorderStyle::bsSingle:
    case TFormBorderStyle::bsDialog:
      return TRect{3, 22, 3, 3};
    case TFormBorderStyle::bsSizeable:
      return TRect{4, 23, 4, 4};
    case TFormBorderStyle::bsToolWindow:
      return TRect{3, 18, 3, 3};
    case TFormBorderStyle::bsSizeToolWin:
      return TRect{4, 19, 4, 4};
  }
  return TRect{};
}

int TCustomForm::ClientWidth() const {
  TRect f = FrameSize();
  // Clamped at 0, so a form smaller than its frame reports no client area instead of a negative
  // one.
  return std::max(0, Width() - f.Left - f.Right);
}

int TCustomForm::ClientHeight() const {
  TRect f = FrameSize();
  return std::max(0, Height() - f.Top - f.Bottom);
}

TPoint TCustomForm::NonClientSize() const {
  const TRect f = FrameSize();
  return TPoint{f.Left + f.Right, f.Top + f.Bottom};
}

// Screen position of the client's top-left corner: the form's position moved past the left frame
// and the caption.
TPoint TCustomForm::ClientOrigin() const {
  TRect f = FrameSize();
  return TPoint{Left() + f.Left, Top() + f.Top};
}

void TCustomForm::PlaceOnScreen() {
  // placed_ limits placement to the first show; later shows keep the position the form was moved
  // to.
  if (placed_) return;
  placed_ = true;
  TRect d = Screen().DesktopRect();
  switch (position_) {
    case TPosition::poScreenCenter:
    case TPosition::poDesktopCenter:
      // With a 1024x768 desktop at 0,0 and a 320x240 form, this gives left 352 and top 264.
      SetBounds(d.Left + (d.Width() - Width()) / 2, d.Top + (d.Height() - Height()) / 2, Width(), Height());
      break;
    case TPosition::poMainFormCenter:
    case TPosition::poOwnerFormCenter: {
      TCustomForm* ref = position_ == TPosition::poMainFormCenter ? Application().MainForm() : FindOwnerForm(Owner());
      // A form never centres on itself; with no other reference it centres on the desktop.
      if (ref == nullptr || ref == this) ref = nullptr;
      TRect r = ref != nullptr ? ref->BoundsRect() : d;
      SetBounds(r.Left + (r.Width() - Width()) / 2, r.Top + (r.Height() - Height()) / 2, Width(), Height());
      break;
    }
    default:
      break;
  }
}

void TCustomForm::WndProc(TMessage& m) {
  if (auto it = handlers_.find(m.Msg); it != handlers_.end()) {
    // A handled message skips TWinControl::WndProc entirely.
    TMessageHandler h = it->second;  // the handler may replace itself
    h(m);
    return;
  }
  TWinControl::WndProc(m);
}

void TCustomForm::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case platform::win::WM_CLOSE:
      // WM_CLOSE goes through Close, so OnCloseQuery and OnClose can refuse it.
      Close();
      return;
    case CM_DIALOGKEY: {
      auto shift = static_cast<TShiftState>(m.LParam);
      // Tab moves forward and Shift+Tab backward from activeControl_; Result 1 marks the key as
      // used. Other dialog keys go to the children through Broadcast.
      if (m.WParam == VK_TAB && !(shift & (ssCtrl | ssAlt))) {
        SelectNext(activeControl_, !(shift & ssShift), true);
        m.Result = 1;
        return;
      }
      Broadcast(m);
      return;
    }
    case CM_VISIBLECHANGED:
      // On show, placement and raising come before the base dispatch, and Activate comes after
      // OnShow. On hide, focus leaves before the form is hidden.
      if (m.WParam != 0) {
        PlaceOnScreen();
        Screen().MoveToFront(this);
        TWinControl::Dispatch(m);
        if (OnShow) OnShow(this);
        Activate();
      } else {
        Deactivate();
        TWinControl::Dispatch(m);
        if (OnHide) OnHide(this);
      }
      return;
    default:
      TWinControl::Dispatch(m);
  }
}

void TCustomForm::BringToFront() {
  if (!Visible()) return;
  // Also for the active form: at the display it may be minimised or
  // covered by another program's window.
  Backend().WindowToFront(*this);
  // An active form is already first in Screen's order, so only the display needs raising.
  if (Active()) return;
  Screen().MoveToFront(this);
  Activate();
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

// OnCloseQuery or OnClose may free the form; it is left alone then.
void TCustomForm::Close() {
  if (modal_) {
    // The modal loop closes the form once it sees the result.
    modalResult_ = mrCancel;
    return;
  }
  const auto alive = Lifetime();
  if (!CloseQuery() || alive.expired()) return;
  // By default the main form is freed and any other form is hidden.
  TCloseAction action = Application().MainForm() == this ? TCloseAction::caFree : TCloseAction::caHide;
  if (OnClose) OnClose(this, action);
  if (alive.expired()) return;
  switch (action) {
    case TCloseAction::caNone:
      return;
    case TCloseAction::caHide:
    case TCloseAction::caMinimize:
      Hide();
      break;
    case TCloseAction::caFree:
      Hide();
      // The main form is not released here; the Terminate below ends the application instead.
      if (Application().MainForm() != this) Release();
      break;
  }
  // Any action except caNone on the main form terminates the application, caHide included.
  if (Application().MainForm() == this && action != TCloseAction::caNone) Application().Terminate();
}

void TCustomForm::Release() { Application().ReleaseLater(this); }

TModalResult TCustomForm::ShowModal() {
  // A form that is already shown, already modal or disabled cannot be shown modally.
  if (Visible() || modal_ || !Enabled()) throw EInvalidOperation("Cannot make a visible window modal");
  TWinControl* previousFocus = detail::Input().focus;
  // Only the forms showing now are blocked, as a modal window disables the
  // visible windows of its thread: a form made earlier but shown later
  // (from this one) takes input.
  std::vector<TCustomForm*> blocked;
  for (TCustomForm* f : Screen().FormsOfThread())
    if (f != this && f->Visible()) blocked.push_back(f);
  // modalBlock_ counts, so with nested modal forms a form stays blocked until every modal that
  // blocked it has ended.
  for (TCustomForm* f : blocked) ++f->modalBlock_;
  modal_ = true;
  modalResult_ = mrNone;
  // A handler may free this form inside the loop: then only the other
  // forms are restored, and the answer is the result it closed with
  // (mrCancel when none).
  const auto alive = Lifetime();
  TModalResult result = mrCancel;
  // Runs on both a normal end and an exception; it decrements only forms still known to Screen and
  // never below zero, and refocuses the old control only if it is still live and focusable.
  auto restore = [&] {
    if (!alive.expired()) {
      modal_ = false;
      Hide();
    }
    for (TCustomForm* f : Screen().FormsOfThread())
      if (std::find(blocked.begin(), blocked.end(), f) != blocked.end() && f->modalBlock_ > 0) --f->modalBlock_;
    if (previousFocus != nullptr && Screen().IsLiveControl(previousFocus) && previousFocus->CanFocus())
      previousFocus->SetFocus();
  };
  try {
    Show();
    Backend().ModalStarted(*this);
    while (!alive.expired()) {
      Application().WaitForModal(*this);
      if (alive.expired()) break;
      // A terminating application with no result yet counts as a cancel, so the loop ends.
      if (Application().Terminated() && modalResult_ == mrNone) modalResult_ = mrCancel;
      if (modalResult_ == mrNone) continue;
      // Recorded before CloseQuery so that, if a handler frees the form, the result it closed with
      // is the one returned.
      result = modalResult_;
      // Closing: OnCloseQuery may refuse, OnClose may keep the form.
      const bool closes = CloseQuery();
      if (alive.expired()) break;
      if (!closes) {
        modalResult_ = mrNone;
        continue;
      }
      // Unlike Close, a modal form defaults to caHide even when it is the main form.
      TCloseAction action = TCloseAction::caHide;
      if (OnClose) OnClose(this, action);
      if (alive.expired()) break;
      if (action == TCloseAction::caNone) {
        modalResult_ = mrNone;
        continue;
      }
      // Read again, since the close handlers may have set a different result.
      result = modalResult_;
      break;
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return result;
}

bool TCustomForm::Active() const { return Screen().ActiveForm() == this; }

void TCustomForm::SetActiveControl(TWinControl* control) {
  if (control == activeControl_) return;
  if (control != nullptr && (control == this || !control->HasAncestor(this)))
    throw EInvalidOperation("The active control must be a control of the form");
  // Focusability is checked only while visible, so a hidden form may name a control that is
  // disabled now.
  if (control != nullptr && Visible() && !control->CanFocus())
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  activeControl_ = control;
  if (Visible() && Active() && control != nullptr) FocusControl(control);
}

void TCustomForm::Activate() {
  if (!Visible()) return;
  Screen().SetActiveForm(this);
  TWinControl* target = nullptr;
  // The target is the remembered control if it can take focus, then the first control in tab
  // order, then the form itself.
  if (activeControl_ != nullptr && activeControl_->CanFocus()) target = activeControl_;
  if (target == nullptr) target = FindNextControl(nullptr, true, true);
  if (target == nullptr) target = this;
  // OnActivate fires only if focusing did not free the form.
  if (Survives([&] { FocusControl(target); }) && OnActivate) OnActivate(this);
}

void TCustomForm::Deactivate() {
  detail::InputState& in = detail::Input();
  if (in.focus != nullptr && (in.focus == this || in.focus->HasAncestor(this))) {
    TWinControl* old = in.focus;
    in.focus = nullptr;
    // Focus is cleared before WM_KILLFOCUS so the control already sees itself as unfocused.
    old->Perform(WM_KILLFOCUS, 0, 0);
  }
  if (Screen().ActiveForm() == this) Screen().SetActiveForm(nullptr);
}

// Moves the thread's focus to control (a control of this form or the form).
void TCustomForm::FocusControl(TWinControl* control) {
  detail::InputState& in = detail::Input();
  TWinControl* old = in.focus;
  if (old == control) return;
  in.focus = control;
  if (old != nullptr) old->Perform(WM_KILLFOCUS, 0, 0);
  // A WM_KILLFOCUS handler may move the focus elsewhere; WM_SETFOCUS is then not sent to control.
  if (in.focus == control) control->Perform(WM_SETFOCUS, 0, 0);
}

// OnExit and OnEnter may free the form or the control; the walk ends then.
void TCustomForm::SetFocusedControl(TWinControl* control) {
  // Controls that belong to other forms are ignored.
  if (control != this && !control->HasAncestor(this)) return;
  const auto formAlive = Lifetime();
  const auto controlAlive = control->Lifetime();
  const auto gone = [&] { return formAlive.expired() || controlAlive.expired(); };
  activeControl_ = control == this ? nullptr : control;
  Screen().SetActiveForm(this);
  if (focusedControl_ == nullptr) focusedControl_ = this;
  if (focusedControl_ == control) return;
  // Walks up from the old focus, sending CM_EXIT to each control that does not contain the target;
  // the parent is stored first, so handlers see the state after leaving.
  while (focusedControl_ != nullptr && !focusedControl_->ContainsControl(control)) {
    TWinControl* leaving = focusedControl_;
    focusedControl_ = leaving->Parent();
    leaving->Perform(CM_EXIT, 0, 0);
    if (gone()) return;
  }
  if (focusedControl_ == nullptr) focusedControl_ = this;
  // Walks down one level at a time toward control, sending CM_ENTER. Moving from Panel1.Edit1 to
  // Panel2.Edit2 exits Edit1 and Panel1, then enters Panel2 and Edit2.
  while (focusedControl_ != control) {
    TWinControl* step = control;
    while (step->Parent() != focusedControl_) step = step->Parent();
    focusedControl_ = step;
    step->Perform(CM_ENTER, 0, 0);
    if (gone()) return;
  }
  // Sent only when no handler freed the form or the control during the walk; LParam carries the
  // new control.
  Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(control));
}

void TCustomForm::DefocusControl(TWinControl* control) {
  detail::InputState& in = detail::Input();
  // If the thread focus is inside control, it moves to the form itself.
  if (in.focus != nullptr && control->ContainsControl(in.focus)) FocusControl(this);
  if (activeControl_ != nullptr && control->ContainsControl(activeControl_)) activeControl_ = nullptr;
}

// A control leaves the form (destroyed or moved): nothing may point at it.
void TCustomForm::ForgetControl(TControl* control) {
  auto* w = dynamic_cast<TWinControl*>(control);
  if (w == nullptr) return;
  if (activeControl_ != nullptr && w->ContainsControl(activeControl_)) activeControl_ = nullptr;
  // focusedControl_ moves up to the leaving control's parent, so later enter and exit walks start
  // from a control that is still in the form.
  if (focusedControl_ != nullptr && w->ContainsControl(focusedControl_)) focusedControl_ = w->Parent();
  detail::InputState& in = detail::Input();
  if (in.focus != nullptr && w->ContainsControl(in.focus)) in.focus = this;
}

}  // namespace platform::ui
