// The standard controls as a person at the display uses them: one table of
// cases per control kind, each case a person's input through XTest and what
// the control holds afterwards.
#include <X11/keysym.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/Text.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Edit.h"
#include "platform/ui/FontEngine.h"
#include "platform/ui/Grid.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/Form.h"
#include "platform/ui/SpinEdit.h"
#include "tests/platform/ui/desk/Person.h"

// Xlib last: its macros clash with names above.
#include <X11/Xlib.h>

using namespace platform::ui;
using namespace platform::os::literals;

namespace {

// The caption in UTF-8: the form is given it in CP1251 (see SetUp), while the person looks its
// window up by this text.
constexpr const char* kTitle = "Элементы";

// A form with the controls under test; each case acts on one of them.
class Controls : public desk::Desk {
 protected:
  // When the base setup skips or fails fatally, no form is made, so form_ stays null and TearDown
  // frees nothing.
  void SetUp() override {
    desk::Desk::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    form_ = Create<TForm>(nullptr);
    form_->SetBounds(20, 20, 420, 300);
    form_->SetCaption(platform::os::Utf8ToCp1251(kTitle));
  }
  void TearDown() override {
    desk::Desk::TearDown();
    if (form_ != nullptr) TComponent::Free(form_);
  }
  // Creates a control with the form passed to Create and also made its parent, so it shows on the
  // form; the bounds are in the form's client coordinates.
  template <class T>
  T* Add(int left, int top, int width, int height) {
    auto* c = Create<T>(form_);
    c->SetParent(form_);
    c->SetBounds(left, top, width, height);
    return c;
  }
  // Runs the person's input on the shown form and waits until the control
  // shows what was expected.
  bool Run(const std::string& name, const std::function<void(desk::Person&, unsigned long)>& input,
           const std::function<bool()>& expect) {
    form_->Show();
    // Set only after the whole input has run, so an expectation that already holds earlier cannot
    // end the wait before the input finishes.
    std::atomic<bool> done{false};
    // Taken before acting, so the person compares against where the form was placed for this case,
    // for example after the combo test moves it to top 480.
    const TPoint origin = form_->ClientOrigin();
    Act([&, origin](desk::Person& p) {
      const unsigned long w = p.WaitForWindow(kTitle);
      // The window where the form was last put.
      if (w == 0 || !p.WaitUntil([&] {
            int x = 0, y = 0;
            p.Origin(w, x, y);
            return x == origin.X && y == origin.Y;
          }))
        return false;
      input(p, w);
      done = true;
      return true;
    });
    // The expectation is looked at all along: a person may wait for it.
    const bool seen = Until([&] { return expect() && done; });
    const bool acted = Acted();
    EXPECT_TRUE(seen && acted) << name;
    return seen && acted;
  }

  TForm* form_ = nullptr;
};

std::string Numbered(const char* word, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::string(word) + " " + std::to_string(i) + (i + 1 < count ? "\r\n" : "");
  return text;
}

TEST_F(Controls, MemoScrollsMovesItsCaretAndEditsThere) {
  auto* memo = Add<TMemo>(10, 10, 200, 100);
  memo->SetScrollBars(TScrollStyle::ssVertical);
  // Places on the memo (window coordinates): text, bar arrows, track, thumb.
  const int text = 14, top = 10 + 8, barX = 10 + 200 - 2 - 8;
  const int upArrow = 10 + 2 + 8, downArrow = 10 + 100 - 2 - 8, thumb = 10 + 2 + 16 + 4, track = downArrow - 14;
  struct Case {
    const char* Name;
    bool ReadOnly;
    std::function<void(desk::Person&, unsigned long)> Input;
    std::function<bool()> Expect;
  };
  // The TopRow read back after asking for row 1000 is taken as the last top row the memo allows.
  // The rows that fit are 40 minus that; if it reads 33, visible is 7.
  memo->SetMemoText(Numbered("line", 40));
  memo->SetTopRow(1000);
  const int last = memo->TopRow();
  const int visible = 40 - last;
  auto caretAt = [&](int x, int y) { return memo->CaretPos() == TPoint{x, y}; };
  const std::vector<Case> cases = {
      {"wheel", true, [&](auto& p, auto w) { p.Wheel(w, text, top, -2); }, [&] { return memo->TopRow() == 6; }},
      {"down arrow", true, [&](auto& p, auto w) { p.Click(w, barX, downArrow); },
       [&] { return memo->TopRow() == 1 && caretAt(0, 0); }},
      {"up arrow", true,
       [&](auto& p, auto w) { p.Wheel(w, text, top, -1); p.Click(w, barX, upArrow); },
       [&] { return memo->TopRow() == 2; }},
      {"track", true, [&](auto& p, auto w) { p.Click(w, barX, track); }, [&] { return memo->TopRow() == visible; }},
      {"thumb drag", true,
       [&](auto& p, auto w) {
         // Pressing on the thumb and releasing below the down arrow drags it to the very end, so
         // the top row must be the last one.
         p.MoveTo(w, barX, thumb);
         p.Press();
         p.MoveTo(w, barX, downArrow + 30);
         p.Release();
       },
       [&] { return memo->TopRow() == last; }},
      {"ctrl+end", true, [&](auto& p, auto w) { p.Click(w, text, top); p.Key(XK_End, desk::kControl); },
       [&] { return caretAt(7, 39) && memo->TopRow() == last; }},
      {"page down, ctrl+home", true,
       [&](auto& p, auto w) { p.Click(w, text, top); p.Key(XK_Next); p.Key(XK_Next); p.Key(XK_Home, desk::kControl); p.Key(XK_Next); },
       [&] { return caretAt(0, visible) && memo->TopRow() == visible; }},
      {"read-only takes no typing", true, [&](auto& p, auto w) { p.Click(w, text, top); p.Type("x"); p.Key(XK_End, desk::kControl); },
       [&] { return memo->TopRow() == last && memo->Lines()[0] == "line 0"; }},
      {"home then typing", false,
       [&](auto& p, auto w) { p.Click(w, text + 30, top); p.Key(XK_Down); p.Key(XK_Down); p.Key(XK_Home); p.Type("ж"); },
       [&] { return memo->Lines()[2] == "жline 2"_cp && memo->Lines().Count() == 40; }},
      {"return and backspace at the caret", false,
       [&](auto& p, auto w) { p.Click(w, text, top); p.Key(XK_End); p.Key(XK_Left); p.Key(XK_Return); p.Key(XK_BackSpace); p.Key(XK_BackSpace); },
       [&] { return memo->Lines()[0] == "line0" && memo->Lines().Count() == 40; }},
      {"shift selects, ctrl+c copies", true,
       [&](auto& p, auto w) { p.Click(w, text, top); p.Key(XK_Home); p.Key(XK_Down, desk::kShift); p.Key(XK_c, desk::kControl); },
       [&] { return ClipboardText() == "line 0\r\n"; }},
      {"drag selects, typing replaces", false,
       [&](auto& p, auto w) { p.MoveTo(w, text - 2, top); p.Press(); p.MoveTo(w, text + 150, top + 30); p.Release(); p.Type("y"); },
       [&] { return memo->Lines()[0] == "y" && memo->Lines()[1] == "line 3"; }},
  };
  // Every case starts from the same text, top row and caret, so expectations are absolute; edits
  // from the case before are thrown away here.
  for (const Case& c : cases) {
    memo->SetMemoText(Numbered("line", 40));
    memo->SetReadOnly(c.ReadOnly);
    memo->SetTopRow(0);
    memo->SetCaretPos({0, 0});
    Run(c.Name, c.Input, c.Expect);
  }
  // A terminal refreshed by code while the person reads stays where it was.
  memo->SetTopRow(5);
  // The text is replaced after the top row is set, with the same 40-line count, so the replacement
  // alone decides whether row 5 holds.
  memo->SetMemoText(Numbered("new", 40));
  EXPECT_EQ(memo->TopRow(), 5);
}

TEST_F(Controls, EditScrollsSelectsAndUsesTheClipboard) {
  auto* edit = Add<TEdit>(10, 10, 120, 21);
  auto* other = Add<TEdit>(10, 50, 120, 21);
  const int y = 20, start = 14, end = 125, otherY = 60;
  // A double click or a drag is judged only by the selected text.
  auto word = [](const TEdit* e) { return e->SelText(); };
  // Filled on the person's side in the last case, whose expectation is always true; it is checked
  // after the loop.
  std::string read;
  struct Case {
    const char* Name;
    const char* Text;
    std::function<void(desk::Person&, unsigned long)> Input;
    std::function<bool()> Expect;
  };
  const std::string longName = "Boiler house pump station, line two";
  // In "shift+home", Left puts the caret before "f", so selecting to Home takes "abcde" and "z"
  // replaces it, giving "zf".
  const std::vector<Case> cases = {
      {"typing past the edge scrolls", "",
       [&](auto& p, auto w) { p.Click(w, start, y); p.Type(longName); },
       [&] { return edit->Text() == platform::os::Utf8ToCp1251(longName) && edit->ScrollX() > 0; }},
      {"home scrolls back", "a long text that does not fit in the edit",
       [&](auto& p, auto w) { p.Click(w, end, y); p.Key(XK_End); p.Key(XK_Home); p.Type("x"); },
       [&] { return edit->Text().starts_with("xa long") && edit->ScrollX() == 0; }},
      {"shift+left selects, delete removes it", "abcdef",
       [&](auto& p, auto w) { p.Click(w, end, y); p.Key(XK_End); for (int i = 0; i < 3; ++i) p.Key(XK_Left, desk::kShift); p.Key(XK_Delete); },
       [&] { return edit->Text() == "abc"; }},
      {"shift+home selects, typing replaces", "abcdef",
       [&](auto& p, auto w) { p.Click(w, end, y); p.Key(XK_Left); p.Key(XK_Home, desk::kShift); p.Type("z"); },
       [&] { return edit->Text() == "zf"; }},
      {"ctrl+a selects all", "abcdef",
       [&](auto& p, auto w) { p.Click(w, start, y); p.Key(XK_a, desk::kControl); p.Key(XK_BackSpace); },
       [&] { return edit->Text().empty(); }},
      {"double click selects a word", "alpha beta gamma",
       [&](auto& p, auto w) { p.DoubleClick(w, start + 40, y); },
       [&] { return word(edit) == "beta"; }},
      {"a drag selects", "alpha beta gamma",
       [&](auto& p, auto w) { p.MoveTo(w, start - 2, y); p.Press(); p.MoveTo(w, start + 30, y); p.Release(); },
       [&] { return word(edit) == "alpha"; }},
      {"ctrl+c in one edit, ctrl+v in another", "копия",
       [&](auto& p, auto w) { p.Click(w, start, y); p.Key(XK_a, desk::kControl); p.Key(XK_c, desk::kControl);
                              // other starts each case as "1"; the click puts the caret before it,
                              // so the paste gives "копия1".
                              p.Click(w, start, otherY); p.Key(XK_v, desk::kControl); },
       [&] { return other->Text() == "копия1"_cp; }},
      {"shift+delete cuts, shift+insert pastes", "abc",
       [&](auto& p, auto w) { p.Click(w, end, y); p.Key(XK_End); p.Key(XK_Left, desk::kShift); p.Key(XK_Delete, desk::kShift);
                              // Cutting the selected "c" leaves "ab"; pasting it at Home gives
                              // "cab".
                              p.Key(XK_Home); p.Key(XK_Insert, desk::kShift); },
       [&] { return edit->Text() == "cab"; }},
      {"ctrl+x cuts, ctrl+insert copies", "abc",
       [&](auto& p, auto w) { p.Click(w, end, y); p.Key(XK_Home); p.Key(XK_Right, desk::kShift); p.Key(XK_x, desk::kControl);
                              // ctrl+x cuts "a", leaving "bc"; then "b" is selected and copied
                              // with ctrl+insert, replacing the clipboard; pasting at End gives
                              // "bcb".
                              p.Key(XK_Right, desk::kShift); p.Key(XK_Insert, desk::kControl); p.Key(XK_End); p.Key(XK_v, desk::kControl); },
       [&] { return edit->Text() == "bcb"; }},
      {"another program's text is pasted up to its line break", "",
       [&](auto& p, auto w) { p.OwnClipboard("чужой текст\nвторая строка"); p.Click(w, start, y); p.Key(XK_v, desk::kControl);
                              // The edit asks for the other program's clipboard on ctrl+v, and the
                              // person answers that request here; only the first line may be
                              // pasted.
                              p.ServeClipboard(); },
       [&] { return edit->Text() == "чужой текст"_cp; }},
      {"another program reads the edit's copy", "для другой программы",
       [&](auto& p, auto w) { p.Click(w, start, y); p.Key(XK_a, desk::kControl); p.Key(XK_c, desk::kControl);
                              // The person polls the clipboard until the edit's copy reads back,
                              // keeping the last value read for the check after the loop.
                              p.WaitUntil([&] { return (read = p.ReadClipboard()) == "для другой программы"; }); },
       [&] { return true; }},
  };
  // The edit is writable again and other holds "1" before each case; the case text is converted
  // from UTF-8 like the typed text.
  for (const Case& c : cases) {
    edit->SetText(platform::os::Utf8ToCp1251(c.Text));
    other->SetText("1");
    edit->SetReadOnly(false);
    Run(c.Name, c.Input, c.Expect);
  }
  EXPECT_EQ(read, "для другой программы");
}

TEST_F(Controls, SpinEditStepsByItsArrowsAndTheWheel) {
  auto* spin = Add<TSpinEdit>(10, 10, 80, 21);
  // Limits 0 to 20: from 19 by 5, two up clicks stay at 20, yet typing "1" after it still gives
  // "201", since typed text is not held to them.
  spin->SetMinValue(0);
  spin->SetMaxValue(20);
  const int arrowX = 10 + 80 - 2 - 7, up = 10 + 5, down = 10 + 16, text = 20;
  // Set by the expectation once the text reaches "0" and kept true after that; the person holds
  // the arrow until it turns true. From 3 this needs three steps, so a single step on the press
  // cannot pass.
  std::atomic<bool> seen{false};
  struct Case {
    const char* Name;
    int Start;
    int Increment;
    std::function<void(desk::Person&, unsigned long)> Input;
    std::function<bool()> Expect;
  };
  // "the wheel" goes up two from 9, then down one, to 10.
  const std::vector<Case> cases = {
      {"up arrow", 9, 1, [&](auto& p, auto w) { p.Click(w, arrowX, up); }, [&] { return spin->Text() == "10"; }},
      {"down arrow", 9, 1, [&](auto& p, auto w) { p.Click(w, arrowX, down); }, [&] { return spin->Text() == "8"; }},
      {"by the increment", 9, 5, [&](auto& p, auto w) { p.Click(w, arrowX, up); }, [&] { return spin->Text() == "14"; }},
      {"within the limits", 19, 5,
       [&](auto& p, auto w) { p.Click(w, arrowX, up); p.Click(w, arrowX, up); p.Key(XK_End); p.Type("1"); },
       [&] { return spin->Text() == "201"; }},
      {"the wheel", 9, 1, [&](auto& p, auto w) { p.Wheel(w, text, up, 2); p.Wheel(w, text, up, -1); },
       [&] { return spin->Text() == "10"; }},
      {"held down repeats", 3, 1,
       [&](auto& p, auto w) {
         p.MoveTo(w, arrowX, down);
         p.Press();
         p.WaitUntil([&] { return seen.load(); });
         p.Release();
       },
       [&] { return seen = seen || spin->Text() == "0"; }},
  };
  // The increment is set before the start value, so each case starts from Start.
  for (const Case& c : cases) {
    spin->SetIncrement(c.Increment);
    spin->SetValue(c.Start);
    Run(c.Name, c.Input, c.Expect);
  }
}

TEST_F(Controls, ComboBoxDropsItsListDown) {
  auto* combo = Add<TComboBox>(10, 10, 145, 21);
  auto* other = Add<TEdit>(200, 10, 100, 21);
  // A drop-down list style, so the box itself takes no typing and a click on it opens the list as
  // the arrow does.
  combo->SetStyle(TComboBoxStyle::csDropDownList);
  for (int i = 0; i < 20; ++i) combo->Items().Add("item " + std::to_string(i));
  int changes = 0;
  // Counts the changes made by picking; a case that closes unchanged must leave 0.
  combo->OnChange = [&](TObject*) { ++changes; };
  // Rows of the list below the box, window coordinates.
  const int h = FontEngine::Instance().Metrics(combo->Font()).Height + 1;
  // The centre of the list's row n, counted down from just below the box; with h = 16, row(4) is
  // 32 + 64 + 8 = 104.
  auto row = [&](int n) { return 10 + 21 + 1 + n * h + h / 2; };
  const int arrow = 10 + 145 - 10, box = 40, y = 20;
  struct Case {
    const char* Name;
    int Start;
    int FormTop;
    std::function<void(desk::Person&, unsigned long)> Input;
    int Picked;
    int Changes;
  };
  // The person sees the list come and go: a window of its own over the form.
  auto shown = [&](desk::Person& p, unsigned long w, int at) { p.WaitUntil([&] { const auto top = p.WindowAt(w, box, at); return top != 0 && top != w; }); };
  // Half a row above the box top, where the bottom row of a list opened upward lies.
  const int above = 10 - 1 - h / 2;
  // Closed once both the spot below the box and the spot above it show the form again.
  auto gone = [&](desk::Person& p, unsigned long w) {
    p.WaitUntil([&] { return p.WindowAt(w, box, row(0)) == w && p.WindowAt(w, box, above) == w; });
  };
  // The expected picks imply eight rows shown: with 15 current, row 0 holds item 8; after one
  // notch down from 0 it holds item 3; opened upward, the row just above the box is item 7.
  const std::vector<Case> cases = {
      {"a click on the arrow, a click on a row", 2, 20,
       [&](auto& p, auto w) { p.Click(w, arrow, y); shown(p, w, row(0)); p.Click(w, box, row(4)); }, 4, 1},
      {"a click on the box opens it too", 2, 20,
       [&](auto& p, auto w) { p.Click(w, box, y); shown(p, w, row(0)); p.Click(w, box, row(1)); }, 1, 1},
      {"alt+down, arrows and enter", 2, 20,
       [&](auto& p, auto w) {
         // The click puts the focus in the other edit; shift+tab brings it back to the box, so
         // keys reach the box without the mouse opening it.
         p.Click(w, 250, y);
         p.Key(XK_Tab, desk::kShift);
         p.Key(XK_Down, desk::kAlt);
         shown(p, w, row(0));
         p.Key(XK_Down);
         p.Key(XK_Down);
         p.Key(XK_Return);
       },
       4, 1},
      {"f4 and esc close unchanged", 2, 20,
       [&](auto& p, auto w) {
         p.Click(w, 250, y);
         p.Key(XK_Tab, desk::kShift);
         p.Key(XK_F4);
         shown(p, w, row(0));
         // The highlight moves, but Esc must leave the item at 2 with no change.
         p.Key(XK_Down);
         p.Key(XK_Escape);
       },
       2, 0},
      {"a click outside closes unchanged", 2, 20,
       [&](auto& p, auto w) { p.Click(w, arrow, y); shown(p, w, row(0)); p.Click(w, 300, 70); }, 2, 0},
      {"the form losing the focus closes unchanged", 2, 20,
       [&](auto& p, auto w) {
         p.Click(w, arrow, y);
         shown(p, w, row(0));
         p.Key(XK_Down);
         // Takes the keyboard away from every window so the form loses the focus; after the list
         // is gone, the focus goes back to the form so the closing click and typing reach it.
         XSetInputFocus(p.Native(), None, RevertToNone, CurrentTime);
         gone(p, w);
         XSetInputFocus(p.Native(), w, RevertToParent, CurrentTime);
       },
       2, 0},
      {"tab away closes unchanged", 2, 20,
       [&](auto& p, auto w) { p.Click(w, arrow, y); shown(p, w, row(0)); p.Key(XK_Down); p.Key(XK_Tab); }, 2, 0},
      {"the current item is shown", 15, 20,
       [&](auto& p, auto w) { p.Click(w, arrow, y); shown(p, w, row(0)); p.Click(w, box, row(0)); }, 8, 1},
      {"the wheel scrolls the list", 0, 20,
       [&](auto& p, auto w) { p.Click(w, arrow, y); shown(p, w, row(0)); p.Wheel(w, box, row(2), -1); p.Click(w, box, row(0)); },
       3, 1},
      {"above the box where the screen ends", 0, 480,
       [&](auto& p, auto w) { p.Click(w, arrow, y); shown(p, w, above); p.Click(w, box, above); }, 7, 1},
  };
  // What the box held when the person, done, typed into the other edit.
  struct Seen {
    // The snapshot made by the other edit's change: whether the list was still open, the item
    // then, and the change count then.
    bool Open;
    int Index;
    int Changes;
    bool operator==(const Seen&) const = default;
  };
  std::optional<Seen> seen;
  // Fires only when the person types "!" into the other edit, after the list is gone, so it
  // records the box's state at the very end of the case.
  other->OnChange = [&](TObject*) { seen = Seen{combo->DroppedDown(), combo->ItemIndex(), changes}; };
  for (const Case& c : cases) {
    // Each case places the form; top 480 puts the box near the screen's lower edge so the list
    // opens above it. Run waits until the window reaches this place.
    form_->SetBounds(20, c.FormTop, 420, 100);
    combo->SetItemIndex(c.Start);
    changes = 0;
    seen.reset();
    // After each case's input, the person waits for the list to close, clicks the other edit and
    // types, so every case ends in one snapshot.
    Run(c.Name, [&](auto& p, auto w) { c.Input(p, w); gone(p, w); p.Click(w, 250, y); p.Type("!"); },
        [&] { return seen.has_value(); });
    // A missing snapshot compares as Seen{} (closed, 0, 0), which no case expects, since none
    // picks item 0.
    EXPECT_EQ(seen.value_or(Seen{}), (Seen{false, c.Picked, c.Changes})) << c.Name;
  }
}

// A list or a grid that holds more than it shows, as a person scrolls it:
// a case's input and the top line and selection it leaves.
struct ScrollCase {
  const char* Name;
  std::function<void(desk::Person&, unsigned long)> Input;
  // The expected index of the top line.
  int Top;
  // The expected selection; -1 means none.
  int Selected;
};

TEST_F(Controls, ListBoxScrollsAndKeepsItsSelectionInView) {
  auto* list = Add<TListBox>(10, 10, 150, 100);
  for (int i = 0; i < 100; ++i) list->Items().Add("device " + std::to_string(i));
  // Rows that fit in the list's inner height, and the last top index; with an item height of 16,
  // visible is 6 and last is 94.
  const int visible = (100 - 4) / list->ItemHeight(), last = 100 - visible;
  const int text = 40, barX = 10 + 150 - 10, line0 = 10 + 2 + 5;
  const int upArrow = 10 + 10, downArrow = 10 + 100 - 10, thumb = 10 + 2 + 16 + 3;
  // Each page down moves the selection by visible - 1 and keeps it as the bottom line: with
  // visible 6, two pages select 10 with 5 at the top.
  const std::vector<ScrollCase> cases = {
      {"wheel", [&](auto& p, auto w) { p.Wheel(w, text, line0, -2); }, 6, -1},
      {"down arrow", [&](auto& p, auto w) { p.Click(w, barX, downArrow); }, 1, -1},
      {"up arrow", [&](auto& p, auto w) { p.Wheel(w, text, line0, -1); p.Click(w, barX, upArrow); }, 2, -1},
      {"track", [&](auto& p, auto w) { p.Click(w, barX, downArrow - 14); }, visible, -1},
      {"thumb drag", [&](auto& p, auto w) { p.MoveTo(w, barX, thumb); p.Press(); p.MoveTo(w, barX, downArrow + 40); p.Release(); },
       last, -1},
      {"end", [&](auto& p, auto w) { p.Click(w, text, line0); p.Key(XK_End); }, last, 99},
      {"page down", [&](auto& p, auto w) { p.Click(w, text, line0); p.Key(XK_Next); p.Key(XK_Next); },
       2 * (visible - 1) - visible + 1, 2 * (visible - 1)},
  };
  for (const ScrollCase& c : cases) {
    // Each case starts with nothing selected and the top at 0.
    list->SetItemIndex(-1);
    list->SetTopIndex(0);
    Run(c.Name, c.Input, [&] { return list->TopIndex() == c.Top && list->ItemIndex() == c.Selected; });
  }
  list->SetItemIndex(50);  // by code, as the setup dialog selects a new last device
  // A selection made in code is brought into view as the bottom line; with visible 6, the top
  // becomes 45.
  EXPECT_EQ(list->TopIndex(), 50 - visible + 1);
}

TEST_F(Controls, GridScrollsAndKeepsItsCurrentRowInView) {
  auto* grid = Add<TStringGrid>(10, 10, 320, 120);
  grid->SetRowCount(60);
  // (120 - 25) / 25 is 3 in integer division, so 3 rows show and the last top row is 57.
  const int visible = (120 - 25) / 25, last = 60 - visible;
  const int cell = 100, barX = 10 + 320 - 8, downArrow = 10 + 120 - 8, thumb = 10 + 16 + 3;
  // By these expectations, a wheel notch moves the current row by one and the top follows to keep
  // it as the bottom line: from row 1, five notches give row 6 with 4 at the top. The bar's down
  // arrow moves only the view, and page down moves the row by visible, to 4.
  const std::vector<ScrollCase> cases = {
      {"wheel", [&](auto& p, auto w) { p.Click(w, cell, 40); p.Wheel(w, cell, 40, -2); }, 1, 3},
      {"wheel past the bottom row", [&](auto& p, auto w) { p.Click(w, cell, 40); p.Wheel(w, cell, 40, -5); }, 6 - visible + 1, 6},
      {"down arrow", [&](auto& p, auto w) { p.Click(w, barX, downArrow); }, 2, 1},
      {"thumb drag", [&](auto& p, auto w) { p.MoveTo(w, barX, thumb); p.Press(); p.MoveTo(w, barX, downArrow + 40); p.Release(); },
       last, 1},
      {"page down", [&](auto& p, auto w) { p.Click(w, cell, 40); p.Key(XK_Next); }, 2, 1 + visible},
      {"end", [&](auto& p, auto w) { p.Click(w, cell, 40); p.Key(XK_End); }, last, 59},
  };
  // Each case starts with row 1 current and at the top.
  for (const ScrollCase& c : cases) {
    grid->SetRow(1);
    grid->SetTopRow(1);
    Run(c.Name, c.Input, [&] { return grid->TopRow() == c.Top && grid->Row() == c.Selected; });
  }
}

}  // namespace
