// Labels: beneath every windowed control of their form, whenever either was made, and sized to
// their caption in the form's font unless told otherwise.
#include "platform/controls/Label.h"

#include <memory>
#include <string>

#include "platform/base/Handles.h"
#include "platform/controls/Button.h"
#include "tests/support/win/DrawingHandles.h"
#include "tests/support/win/FormsTestSupport.h"

namespace {

using Labels = ApplicationTest;

template <class T>
T* AddControl(TForm& form, int left, int top) {
  T* control = form.InsertOwned(std::make_unique<T>(&form));
  control->SetParent(&form);
  control->SetBounds(left, top, 80, 25);
  return control;
}

bool IsLabelWindow(HWND window) {
  return dynamic_cast<TLabel*>(TWinControl::FromHandle(window)) != nullptr;
}

// The form's child windows from the top of the z-order down.
std::vector<HWND> StackOf(HWND form) {
  std::vector<HWND> stack;
  for (HWND child = GetWindow(form, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    stack.push_back(child);
  return stack;
}

TEST_F(Labels, StayBeneathEveryWindowedControlWhicheverWasMadeFirst) {
  TForm form(&Application(), "TLabelHost");
  form.SetBounds(0, 0, 300, 200);
  AddControl<TLabel>(form, 10, 10)->SetCaption("made before the window");
  AddControl<TButton>(form, 10, 10);
  form.HandleNeeded();
  AddControl<TLabel>(form, 10, 50)->SetCaption("made after the window");
  AddControl<TButton>(form, 10, 50);
  AddControl<TLabel>(form, 10, 90)->SetCaption("last of all");

  const std::vector<HWND> stack = StackOf(form.Handle());
  ASSERT_EQ(stack.size(), 5u);
  size_t firstLabel = stack.size();
  for (size_t i = 0; i < stack.size(); ++i)
    if (IsLabelWindow(stack[i]) && firstLabel == stack.size()) firstLabel = i;
  EXPECT_EQ(firstLabel, 2u) << "both buttons lie above every label";
  for (size_t i = firstLabel; i < stack.size(); ++i)
    EXPECT_TRUE(IsLabelWindow(stack[i])) << "window " << i;
  // Labels never take part in keyboard navigation, so the stacking costs the buttons nothing.
  EXPECT_EQ(GetNextDlgTabItem(form.Handle(), stack[0], FALSE), stack[1]);
}

// The size that the label's font gives a text: the widest line, and one line height per line.
SIZE TextSize(HWND label, const std::vector<std::string>& lines) {
  const TWindowDC context(label);
  const HDC dc = context.Get();
  const HGDIOBJ previous =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(label, WM_GETFONT, 0, 0)));
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  SIZE size{0, 0};
  for (const std::string& line : lines) {
    SIZE extent{};
    GetTextExtentPoint32A(dc, line.c_str(), static_cast<int>(line.size()), &extent);
    size.cx = std::max(size.cx, extent.cx);
    size.cy += metrics.tmHeight;
  }
  SelectObject(dc, previous);
  return size;
}

TEST_F(Labels, TakeTheSizeOfTheirCaption) {
  TForm form(&Application(), "TLabelHost");
  form.SetBounds(0, 0, 300, 200);
  TLabel* label = AddControl<TLabel>(form, 8, 8);
  struct Case {
    const char* caption;
    std::vector<std::string> lines;  // as the label shows them
  };
  const Case cases[] = {
      {"Processing:", {"Processing:"}},
      {"", {" "}},  // an empty label keeps the height of a line
      {"two\r\nlines of text", {"two", "lines of text"}},
      {"a much longer caption than the label had", {"a much longer caption than the label had"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    label->SetCaption(c.caption);
    const SIZE expected = TextSize(label->Handle(), c.lines);
    EXPECT_EQ(label->Width(), expected.cx);
    EXPECT_EQ(label->Height(), expected.cy);
    RECT window{};
    GetClientRect(label->Handle(), &window);
    EXPECT_EQ(window.right, expected.cx);
    EXPECT_EQ(window.bottom, expected.cy);
    EXPECT_EQ(label->Left(), 8);
    EXPECT_EQ(label->Top(), 8);
  }

  label->SetAutoSize(false);
  label->SetBounds(8, 8, 30, 40);
  label->SetCaption("stays as it was set");
  EXPECT_EQ(label->Width(), 30);
  EXPECT_EQ(label->Height(), 40);
}

}  // namespace
