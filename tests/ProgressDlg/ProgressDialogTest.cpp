// The progress dialog as the extractor drives it: built from "TPROGRESS", captioned from the
// string table, kept on top, centred, advanced, aborted and destroyed.
#include <windows.h>
#include <commctrl.h>

#include "InfoDef/InfoDef.h"
#include "ProgressDlg/ProgressDlg.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Handles.h"
#include "tests/support/LayoutSizes.h"
#include "tests/support/RaisesError.h"
#include "tests/support/win/DrawingHandles.h"
#include "tests/support/win/FormsTestSupport.h"
#include "tests/support/win/WindowPixels.h"

namespace {

// Builds the real dialog in each test, drives it through its own methods or through window
// messages, and compares what the control objects report with what Windows reports for their
// handles. The helpers turn both sides into comparable values: texts, ranges, and rectangles in
// the dialog's client coordinates. A posted click takes effect when
// Application().ProcessMessages() runs, so the tests call it before looking. A fresh dialog starts
// hidden, at 96 dpi, with a bar from 0 to 100, and later expectations build on that state.
std::string WindowText(HWND window) {
  char text[256] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

std::pair<int, int> ControlRange(TProgressBar* bar) {
  PBRANGE range{};
  // Asks the control itself, so a range that reached the object but not the window is noticed.
  // FALSE affects just the return value; both limits arrive in the structure.
  SendMessageA(bar->Handle(), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  return {range.iLow, range.iHigh};
}

using ProgressDialog = ApplicationTest;

TEST_F(ProgressDialog, IsBuiltFromItsStoredLayout) {
  auto dlg = std::make_unique<TProgress>(&Application());
  ASSERT_TRUE(dlg->lbProcess && dlg->lab_Current && dlg->btnClose && dlg->pbTotalProgress);
  EXPECT_FALSE(dlg->FAborted);
  EXPECT_FALSE(IsWindowVisible(dlg->Handle()));
  EXPECT_EQ(WindowText(dlg->Handle()), "Processing Files...");
  EXPECT_EQ(WindowText(dlg->lbProcess->Handle()), "Processing:");
  EXPECT_EQ(WindowText(dlg->lab_Current->Handle()), std::string(17, ' '));
  EXPECT_EQ(WindowText(dlg->btnClose->Handle()), "Abort");
  EXPECT_EQ(GetParent(dlg->btnClose->Handle()), dlg->Handle());
  EXPECT_EQ(dlg->pbTotalProgress->Min(), 0);
  EXPECT_EQ(dlg->pbTotalProgress->Max(), 100);
  EXPECT_EQ(dlg->pbTotalProgress->Position(), 0);
  EXPECT_EQ(ControlRange(dlg->pbTotalProgress), std::make_pair(0, 100));
  EXPECT_EQ(dlg->btnClose->TabOrder(), 0);
  EXPECT_EQ(dlg->pbTotalProgress->TabOrder(), 1);

  const LONG_PTR style = GetWindowLongPtrA(dlg->Handle(), GWL_STYLE);
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME; a plain non-zero test would pass
  // with one of them.
  EXPECT_TRUE((style & WS_CAPTION) == WS_CAPTION);
  EXPECT_EQ(style & (WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
  EXPECT_EQ(GetWindowLongPtrA(dlg->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  RECT client{};
  GetClientRect(dlg->Handle(), &client);
  EXPECT_EQ(client.right, layouts::kProgressClientWidth);
  EXPECT_EQ(client.bottom, layouts::kProgressClientHeight);
  RECT bar{};
  GetWindowRect(dlg->pbTotalProgress->Handle(), &bar);
  EXPECT_EQ(bar.right - bar.left, 420);
}

TEST_F(ProgressDialog, ShowsAsTheExtractorSetsItUp) {
  auto dlg = std::make_unique<TProgress>(&Application());
  char caption[64] = {};
  ASSERT_GT(LoadStringA(GetModuleHandleA(nullptr), kSExtractingFiles, caption, sizeof caption), 0);
  dlg->SetCaption(caption);
  dlg->SetFormStyle(fsStayOnTop);
  dlg->Show();
  Application().ProcessMessages();

  EXPECT_EQ(WindowText(dlg->Handle()), "Extracting Files...");
  EXPECT_TRUE(IsWindowVisible(dlg->Handle()));
  EXPECT_NE(GetWindowLongPtrA(dlg->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  RECT client{};
  GetClientRect(dlg->Handle(), &client);
  EXPECT_EQ(client.right, layouts::kProgressClientWidth);
  EXPECT_EQ(client.bottom, layouts::kProgressClientHeight);
  RECT frame{};
  GetWindowRect(dlg->Handle(), &frame);
  // Centred on the whole primary screen, not on the work area: a frame 440 wide on a 1920 screen
  // starts at 740.
  EXPECT_EQ(frame.left, (GetSystemMetrics(SM_CXSCREEN) - (frame.right - frame.left)) / 2);
  EXPECT_EQ(frame.top, (GetSystemMetrics(SM_CYSCREEN) - (frame.bottom - frame.top)) / 2);

  // Seven steps across a bar several hundred pixels wide each move it visibly, so none may be held
  // back and the control has to agree after every one.
  dlg->pbTotalProgress->SetMax(7);
  for (int i = 1; i <= 7; ++i) {
    dlg->pbTotalProgress->SetPosition(i);
    Application().ProcessMessages();
    EXPECT_EQ(SendMessageA(dlg->pbTotalProgress->Handle(), PBM_GETPOS, 0, 0), i);
  }
  EXPECT_FALSE(dlg->FAborted);
  const HWND window = dlg->Handle();
  dlg.reset();
  EXPECT_FALSE(IsWindow(window));
}

// "Processing:" is read whole: the label is as wide as its text in the dialog's font, and the
// columns where the colon belongs carry its ink.
TEST_F(ProgressDialog, ShowsTheWholeProcessingLabel) {
  auto dlg = std::make_unique<TProgress>(&Application());
  dlg->Show();
  Application().ProcessMessages();
  const HWND label = dlg->lbProcess->Handle();
  SIZE word{}, whole{};
  {
    const TWindowDC context(label);
    const HDC dc = context.Get();
    // A device context starts with the system font, so the label's own font has to be selected or
    // the widths would be those of another typeface. The previous one goes back before the context
    // is given up.
    const HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(label, WM_GETFONT, 0, 0)));
    GetTextExtentPoint32A(dc, "Processing", 10, &word);
    GetTextExtentPoint32A(dc, "Processing:", 11, &whole);
    SelectObject(dc, previous);
  }
  ASSERT_GT(whole.cx, word.cx);

  EXPECT_EQ(dlg->lbProcess->Width(), whole.cx);
  EXPECT_EQ(dlg->lbProcess->Height(), whole.cy);
  const int left = dlg->lbProcess->Left();
  const int top = dlg->lbProcess->Top();
  // The columns given to InkIn count from the left edge of this rectangle: the word fills 0 to
  // word.cx and the colon the rest up to whole.cx.
  const TWindowPixels text(dlg->Handle(), RECT{left, top, left + whole.cx, top + whole.cy});
  EXPECT_GT(text.InkIn(0, word.cx), 0) << "the word";
  EXPECT_GT(text.InkIn(word.cx, whole.cx), 0) << "the colon";
}

RECT BoundsOf(const TControl* control) {
  return RECT{control->Left(), control->Top(), control->Left() + control->Width(),
              control->Top() + control->Height()};
}

bool Same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// The stored 96 dpi layout laid out again for the display: by the form's own scaling (as at
// creation on such a display) and by the system's message when the dialog is moved to one.
TEST_F(ProgressDialog, ScalesItsLayoutToTheDisplaysDensity) {
  struct Case {
    int dpi;
    SIZE client;
    // Negative as in LOGFONT, where it means character height without internal leading. -11 at 144
    // dpi is -16.5, which rounds away from zero to -17.
    int fontHeight;
    RECT button;
    RECT bar;
  };
  constexpr LONG kWidth = layouts::kProgressClientWidth;
  constexpr LONG kHeight = layouts::kProgressClientHeight;
  // The edges are scaled one by one, not position and size: the button's bottom of 90 at 120 dpi
  // is 112.5, rounded to 113, while a scaled top of 81 plus a scaled height of 31 would give 112.
  const Case cases[] = {
      {96, {kWidth, kHeight}, -11, {352, 65, 427, 90}, {8, 33, 428, 49}},
      {120,
       {MulDiv(kWidth, 120, 96), MulDiv(kHeight, 120, 96)},
       -14,
       {440, 81, 534, 113},
       {10, 41, 535, 61}},
      {144, {659, 150}, -17, {528, 98, 641, 135}, {12, 50, 642, 74}},
      {192, {878, 200}, -22, {704, 130, 854, 180}, {16, 66, 856, 98}},
  };
  for (const bool bySystem : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.dpi) + (bySystem ? " dpi, moved there" : " dpi"));
      auto dlg = std::make_unique<TProgress>(&Application());
      ASSERT_EQ(dlg->PixelsPerInch(), 96);
      if (bySystem) {
        // Windows sends the new dpi in both words of wParam and a suggested outer rectangle in
        // lParam. The dialog has to take over its corner, 100 and 50, and still end with the same
        // client size as by the other route.
        RECT suggested{100, 50, 100 + MulDiv(dlg->Width(), c.dpi, 96),
                       50 + MulDiv(dlg->Height(), c.dpi, 96)};
        SendMessageA(dlg->Handle(), WM_DPICHANGED, MAKEWPARAM(c.dpi, c.dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        EXPECT_EQ(dlg->Left(), 100);
        EXPECT_EQ(dlg->Top(), 50);
      } else {
        dlg->ScaleTo(c.dpi);
      }
      EXPECT_EQ(dlg->PixelsPerInch(), c.dpi);
      EXPECT_EQ(dlg->FontHeight(), c.fontHeight);
      RECT client{};
      GetClientRect(dlg->Handle(), &client);
      EXPECT_EQ(client.right, c.client.cx);
      EXPECT_EQ(client.bottom, c.client.cy);
      EXPECT_TRUE(Same(c.button, BoundsOf(dlg->btnClose)));
      EXPECT_TRUE(Same(c.bar, BoundsOf(dlg->pbTotalProgress)));
      // The labels keep their scaled corner and take the size of their text in the new font.
      EXPECT_EQ(dlg->lbProcess->Left(), MulDiv(8, c.dpi, 96));
      // Reads the font back from the label's window: FontHeight() could be right while the label
      // still draws with the old font.
      LOGFONTA font{};
      GetObjectA(reinterpret_cast<HFONT>(SendMessageA(dlg->lbProcess->Handle(), WM_GETFONT, 0, 0)),
                 sizeof font, &font);
      EXPECT_EQ(font.lfHeight, c.fontHeight) << "the font the label draws with";
      // Every control stays inside the dialog, and its window is where the control says.
      for (TControl* control : dlg->Controls()) {
        EXPECT_TRUE(Inside(BoundsOf(control), client)) << control->Name();
        RECT window{};
        GetWindowRect(static_cast<TWinControl*>(control)->Handle(), &window);
        MapWindowPoints(HWND_DESKTOP, dlg->Handle(), reinterpret_cast<POINT*>(&window), 2);
        EXPECT_TRUE(Same(window, BoundsOf(control))) << control->Name();
      }
    }
  }
}

TEST_F(ProgressDialog, AbortSetsTheFlagAndCancelAndLeavesItOnScreen) {
  auto dlg = std::make_unique<TProgress>(&Application());
  dlg->Show();
  // Posted, not sent: the click waits in the queue, as a user's does while the program is busy,
  // and reaches the button when messages are processed.
  PostMessageA(dlg->btnClose->Handle(), BM_CLICK, 0, 0);
  EXPECT_FALSE(dlg->FAborted);  // nothing happens until messages are let through
  Application().ProcessMessages();
  EXPECT_TRUE(dlg->FAborted);
  EXPECT_EQ(dlg->ModalResult(), mrCancel);
  EXPECT_TRUE(IsWindowVisible(dlg->Handle()));
  // Further clicks act as the first did.
  PostMessageA(dlg->btnClose->Handle(), BM_CLICK, 0, 0);
  Application().ProcessMessages();
  EXPECT_TRUE(dlg->FAborted);
  EXPECT_TRUE(IsWindowVisible(dlg->Handle()));
}

TEST_F(ProgressDialog, BarRefusesARangeTurnedInsideOut) {
  auto dlg = std::make_unique<TProgress>(&Application());
  TProgressBar* bar = dlg->pbTotalProgress;
  struct Case {
    const char* what;
    std::function<void()> set;
  };
  // The cases share one bar, so each refusal has to leave 0 to 100 untouched for the next: -1 lies
  // below the minimum 0, and 101 above the maximum 100.
  const Case refused[] = {
      {"maximum -1", [&] { bar->SetMax(-1); }},
      {"minimum above the maximum", [&] { bar->SetMin(101); }},
      {"lowest maximum", [&] { bar->SetMax(INT32_MIN); }},
  };
  for (const Case& c : refused) {
    EXPECT_TRUE(
        testsupport::RaisesError<EInvalidOperation>(c.set, "TProgressBar property out of range"))
        << c.what;
    EXPECT_EQ(bar->Min(), 0) << c.what;
    EXPECT_EQ(bar->Max(), 100) << c.what;
    EXPECT_EQ(ControlRange(bar), std::make_pair(0, 100)) << c.what;
  }

  bar->SetMax(0);  // an empty book
  EXPECT_EQ(bar->Max(), 0);
  EXPECT_EQ(ControlRange(bar), std::make_pair(0, 0));
  // The full 32-bit range has to get through; PBM_SETRANGE, the older message, packs each limit
  // into 16 bits.
  bar->SetMax(INT32_MAX);
  bar->SetPosition(INT32_MAX);
  EXPECT_EQ(bar->Position(), INT32_MAX);
  EXPECT_EQ(SendMessageA(bar->Handle(), PBM_GETPOS, 0, 0), INT32_MAX);
}

// Counts the positions that reach the control, each of which repaints it at once.
LRESULT CALLBACK CountPositions(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                DWORD_PTR counter) {
  // The counter is the address of the test's own variable, so the subclass has to be removed
  // before that variable goes out of scope.
  if (message == PBM_SETPOS) ++*reinterpret_cast<int*>(counter);
  return DefSubclassProc(window, message, wParam, lParam);
}

// A book of many entries moves the bar once per entry; the control hears only of moves that
// change its bar by a pixel or more, and always of the ends.
TEST_F(ProgressDialog, BarRepaintsOnlyForVisibleMoves) {
  auto dlg = std::make_unique<TProgress>(&Application());
  TProgressBar* bar = dlg->pbTotalProgress;
  RECT client{};
  GetClientRect(bar->Handle(), &client);
  const int pixels = client.right - client.left;
  ASSERT_GT(pixels, 100);

  struct Case {
    const char* what;
    int32_t min;
    int32_t max;
    int32_t step;
    int maxMessages;  // to the control, for the whole sweep
  };
  const Case cases[] = {
      {"fewer steps than pixels: every step shows", 0, 7, 1, 7},
      {"as many steps as pixels", 0, pixels, 1, pixels},
      {"20,000 entries", 0, 20000, 1, pixels + 1},
      {"the widest range in large steps", INT32_MIN, INT32_MAX, 1 << 20, pixels + 1},
      {"backwards", 0, 20000, -1, pixels + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int messages = 0;
    // The maximum goes first: the minimum in place is 0 or lower, so a new maximum never falls
    // below it.
    bar->SetMax(c.max);
    bar->SetMin(c.min);
    const int32_t start = c.step > 0 ? c.min : c.max;
    const int32_t end = c.step > 0 ? c.max : c.min;
    // Set before counting begins, so the jump to the start is not taken for a step of the sweep.
    bar->SetPosition(start);
    ASSERT_TRUE(SetWindowSubclass(bar->Handle(), CountPositions, 1,
                                  reinterpret_cast<DWORD_PTR>(&messages)));
    // 64 bits, because the widest range, 4294967295, does not fit in a signed 32-bit number; the
    // loop counter is wide for the same reason and can step past INT32_MAX to end the loop.
    const int64_t range = int64_t{c.max} - c.min;
    for (int64_t at = int64_t{start} + c.step; c.step > 0 ? at <= end : at >= end; at += c.step) {
      bar->SetPosition(static_cast<int32_t>(at));
      ASSERT_EQ(bar->Position(), at);
      // What the control shows is never a whole pixel behind.
      const int64_t shown = static_cast<int32_t>(SendMessageA(bar->Handle(), PBM_GETPOS, 0, 0));
      // Multiplied out to avoid rounding: with 420 pixels and 20000 entries, a lag of 47 gives
      // 19740 and passes, while 48 gives 20160, a full pixel.
      ASSERT_LT((at > shown ? at - shown : shown - at) * pixels, range) << "at " << at;
    }
    // Large steps can miss the end: from INT32_MIN, 4095 steps of 1048576 stop 1048575 short of
    // INT32_MAX.
    if (bar->Position() != end) bar->SetPosition(end);
    EXPECT_EQ(static_cast<int32_t>(SendMessageA(bar->Handle(), PBM_GETPOS, 0, 0)), end)
        << "the end always shows";
    EXPECT_LE(messages, c.maxMessages);
    // The lower bound catches a bar that hardly moves: at least 3 messages for the 7 steps, and
    // 210 where the bar is 420 pixels wide.
    EXPECT_GE(messages, std::min<int64_t>(c.maxMessages, pixels) / 2) << "the bar still moves";
    RemoveWindowSubclass(bar->Handle(), CountPositions, 1);
  }
}

}  // namespace
