// Modal forms opened from the handler of a person's click, double click or
// key at a real display; hints that stay up; a form grown back drawn whole.

#include "platform/os/Text.h"
#include "platform/ui/Application.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Form.h"
#include "platform/ui/Panels.h"

#include <chrono>
#include <functional>
#include <thread>
#include "tests/platform/ui/desk/Person.h"

// Xlib last: its macros clash with names above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace platform::ui;
using namespace platform::os::literals;

namespace {

TButton* AddButton(TWinControl* parent, int x, int y, TModalResult result = mrNone) {
  auto* b = Create<TButton>(parent);
  b->SetParent(parent);
  b->SetBounds(x, y, 75, 25);
  b->SetModalResult(result);
  return b;
}

TForm* NewForm(std::string_view caption, TRect bounds, TFormBorderStyle border = TFormBorderStyle::bsDialog) {
  auto* form = Create<TForm>(nullptr);
  form->SetBorderStyle(border);
  form->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
  form->SetCaption(caption);
  return form;
}

class ModalLoop : public desk::Desk {};

// A dialog with an edit (focused when it opens), "OK" (default) at (10, 60),
// "Cancel" (cancel) at (100, 60) and a button at (10, 100) that opens an
// inner dialog of the same make. What the edit held is kept per dialog.
struct Dialogs {
  std::vector<std::string> Typed;
  int Open = 0;
  void Run(std::string_view caption, int depth) {
    TForm* dlg = NewForm(caption, Bounds(300 + 40 * depth, 120 + 40 * depth, 260, 170));
    auto* edit = Create<TEdit>(dlg);
    edit->SetParent(dlg);
    edit->SetBounds(10, 10, 150, 21);
    AddButton(dlg, 10, 60, mrOk)->SetDefault(true);
    AddButton(dlg, 100, 60, mrCancel)->SetCancel(true);
    AddButton(dlg, 10, 100)->OnClick = [this, depth](TObject*) { Run("Внутренняя"_cp, depth + 1); };
    ++Open;
    dlg->ShowModal();
    --Open;
    Typed.push_back(edit->Text());
    TComponent::Free(dlg);
  }
};

TEST_F(ModalLoop, NestedFormsTakeInputAndGiveItBack) {
  TForm* main = NewForm("Окно"_cp, Bounds(20, 20, 260, 200), TFormBorderStyle::bsSizeable);
  Dialogs dialogs;
  AddButton(main, 10, 10)->OnClick = [&](TObject*) { dialogs.Run("Вложенная"_cp, 0); };
  auto* area = Create<TPanel>(main);
  area->SetParent(main);
  area->SetBounds(120, 10, 100, 60);
  area->OnDblClick = [&](TObject*) { dialogs.Run("Вложенная"_cp, 0); };
  int answered = 0;
  AddButton(main, 10, 120)->OnClick = [&](TObject*) { ++answered; };
  main->Show();

  enum class Close { Click, Esc, Enter };
  struct Case {
    bool doubleClick;
    bool nested;  // the inner dialog opened, typed into and closed first
    Close close;
  };
  const Case cases[] = {{false, false, Close::Click}, {false, false, Close::Esc}, {true, false, Close::Enter},
                        {true, false, Close::Click},  {false, true, Close::Esc}, {true, true, Close::Click}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "double " << c.doubleClick << " nested " << c.nested << " close "
                                    << static_cast<int>(c.close));
    dialogs.Typed.clear();
    const int before = answered;
    Act([c](desk::Person& p) {
      const auto w = p.WaitForWindow("Окно");
      if (!w) return false;
      if (c.doubleClick)
        p.DoubleClick(w, 150, 30);
      else
        p.Click(w, 40, 20);
      auto d = p.WaitForWindow("Вложенная");
      if (!d) return false;
      p.Type("a");  // no click first: the dialog has the keyboard
      if (c.nested) {
        p.Click(d, 40, 110);
        const auto inner = p.WaitForWindow("Внутренняя");
        if (!inner) return false;
        p.Click(w, 40, 130);  // held: taken by nobody
        p.Type("b");
        p.Key(XK_Escape);
        if (!p.WaitGone("Внутренняя")) return false;
      }
      switch (c.close) {
        case Close::Click: p.Click(d, 40, 70); break;
        case Close::Esc: p.Key(XK_Escape); break;
        case Close::Enter: p.Key(XK_Return); break;
      }
      if (!p.WaitGone("Вложенная")) return false;
      p.Click(w, 40, 130);
      return true;
    });
    EXPECT_TRUE(Until([&] { return answered == before + 1; }));
    EXPECT_TRUE(Acted());
    EXPECT_EQ(answered, before + 1);  // the click on the held form was taken by nobody
    EXPECT_EQ(dialogs.Open, 0);
    const std::vector<std::string> typed =
        c.nested ? std::vector<std::string>{"b", "a"} : std::vector<std::string>{"a"};
    EXPECT_EQ(dialogs.Typed, typed);
    if (HasFailure()) break;  // the rows after would wait out their bounds too
  }
  TComponent::Free(main);
}

// A hint window shown over the pointer, as the skin's are.
class OverPointerHint : public THintWindow {
 public:
  using THintWindow::THintWindow;
  void ActivateHint(TRect r, const std::string& hint) override {
    THintWindow::ActivateHint(Bounds(r.Left - 8, r.Top - 24, r.Width(), r.Height()), hint);
  }
};

TEST_F(ModalLoop, AHintUnderThePointerStaysUpUntilThePointerLeaves) {
  TForm* form = NewForm("Подсказки"_cp, Bounds(20, 20, 300, 200));
  auto* edit = Create<TEdit>(form);
  edit->SetParent(form);
  edit->SetBounds(20, 20, 200, 21);
  edit->SetHint("Подсказка"_cp);
  edit->SetShowHint(true);
  Application().SetHintWindowClass([](TComponent* owner) { return Create<OverPointerHint>(owner); });
  Application().HintPause = 100;
  Application().HintHidePause = 600000;  // only the pointer ends it here
  form->Show();
  EXPECT_TRUE(Perform([](desk::Person& p) {
    const auto w = p.WaitForWindow("Подсказки");
    if (!w) return false;
    p.MoveTo(w, 60, 30);
    if (!p.WaitUntil([&] { return p.WindowAt(w, 60, 30) != w; })) return false;
    const auto hint = p.WindowAt(w, 60, 30);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (p.WindowAt(w, 60, 30) != hint) return false;
    p.MoveTo(w, 61, 31);  // a small move on the hint
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (p.WindowAt(w, 61, 31) != hint) return false;
    p.MoveTo(w, 500, 300);  // off the hint and the form
    return p.WaitUntil([&] { return p.WindowAt(w, 61, 31) == w; });
  }));
  Application().SetHintWindowClass(nullptr);
  TComponent::Free(form);
}

TEST_F(ModalLoop, AFormGrownBackIsDrawnWhole) {
  TForm* form = NewForm("Растущая"_cp, Bounds(20, 20, 300, 250), TFormBorderStyle::bsSizeable);
  for (int i = 0; i < 3; ++i) AddButton(form, 10 + 90 * i, 150)->SetCaption("Кнопка"_cp);
  auto* bar = Create<TPanel>(form);
  bar->SetParent(form);
  bar->SetHeight(20);
  bar->SetAlign(TAlign::alBottom);
  bar->SetColor(clNavy);
  bar->SetCaption("");
  form->Show();
  const int width = form->ClientWidth();
  const int height = form->ClientHeight();
  EXPECT_TRUE(Perform([width, height](desk::Person& p) {
    const auto w = p.WaitForWindow("Растущая");
    if (!w) return false;
    // Drawn once its bar shows at the bottom of the size it has.
    auto drawn = [&](int h) {
      const desk::Snapshot s = p.Snap(w);
      return s.Height == h && s.At(s.Width / 2, h - 5) == 0x000080;
    };
    if (!p.WaitUntil([&] { return drawn(height); })) return false;
    const desk::Snapshot before = p.Snap(w);
    int x = 0;
    int y = 0;
    p.Origin(w, x, y);
    XMoveResizeWindow(p.Native(), w, x, y, 150, 100);
    XSync(p.Native(), False);
    if (!p.WaitUntil([&] { return drawn(100); })) return false;
    XMoveResizeWindow(p.Native(), w, x, y, width, height);
    XSync(p.Native(), False);
    return p.WaitUntil([&] { return p.Snap(w) == before; });
  }));
  EXPECT_EQ(form->ClientWidth(), width);
  TComponent::Free(form);
}

}  // namespace
