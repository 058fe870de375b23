// The launcher at three display densities. Each density is set the way the system keeps it,
// as LogPixels in the registry, before the launcher starts; this program runs in a Wine world
// of its own (see CMakeLists.txt), so no other test ever sees the density changed. The
// progress dialog and the launcher window must be laid out for the density: sizes, positions
// and font heights in proportion, and every control still inside its form.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/Handles.h"
#include "tests/e2e/BookFiles.h"
#include "tests/e2e/LauncherUnderTest.h"
#include "tests/e2e/Process.h"
#include "tests/e2e/TopWindows.h"
#include "tests/support/LayoutSizes.h"
#include "tests/support/win/DrawingHandles.h"

namespace e2e {
namespace {

using book::testing::TestBook;

constexpr DWORD kBound = 60000;

// A REG_DWORD set for as long as the holder lives; the value before it (or its absence) comes back.
class TScopedDword {
 public:
  TScopedDword(HKEY root, std::string key, std::string name, DWORD value)
      : root_(root), key_(std::move(key)), name_(std::move(name)) {
    TRegistryKey open;
    if (RegCreateKeyExA(root_, key_.c_str(), 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                        nullptr, open.Receive(), nullptr) != ERROR_SUCCESS)
      throw std::runtime_error("cannot open " + key_);
    DWORD old = 0, type = 0, size = sizeof old;
    if (RegQueryValueExA(open.Get(), name_.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&old),
                         &size) == ERROR_SUCCESS &&
        type == REG_DWORD)
      old_ = old;
    RegSetValueExA(open.Get(), name_.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                   sizeof value);
  }
  ~TScopedDword() {
    TRegistryKey open;
    if (RegOpenKeyExA(root_, key_.c_str(), 0, KEY_SET_VALUE, open.Receive()) != ERROR_SUCCESS)
      return;
    if (old_)
      RegSetValueExA(open.Get(), name_.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*old_),
                     sizeof *old_);
    else
      RegDeleteValueA(open.Get(), name_.c_str());
  }
  TScopedDword(const TScopedDword&) = delete;
  TScopedDword& operator=(const TScopedDword&) = delete;

 private:
  HKEY root_;
  std::string key_;
  std::string name_;
  std::optional<DWORD> old_;
};

// The density programs started from now on see.
struct TScopedLogPixels {
  explicit TScopedLogPixels(DWORD dpi)
      : user(HKEY_CURRENT_USER, "Control Panel\\Desktop", "LogPixels", dpi),
        machine(HKEY_LOCAL_MACHINE,
                "System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts",
                "LogPixels", dpi) {}
  TScopedDword user;
  TScopedDword machine;
};

// The launcher's font at a density: its height in pixels and the size a text takes in it.
SIZE TextSize(int dpi, const std::string& text) {
  const TFontHandle font(CreateFontA(MulDiv(-11, dpi, 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                     DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                     "MS Sans Serif"));
  const TWindowDC screen(nullptr);
  const HDC dc = screen.Get();
  const HGDIOBJ previous = SelectObject(dc, font.Get());
  SIZE size{};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  // The font leaves the context before the screen's context is handed back and the font deleted.
  SelectObject(dc, previous);
  return size;
}

RECT ClientRectOf(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  return client;
}

// A child's rectangle in its parent's client coordinates.
RECT PlaceOf(HWND child) {
  RECT place{};
  GetWindowRect(child, &place);
  MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&place), 2);
  return place;
}

std::string Show(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

// The stored 96 dpi rectangle at a density, edges scaled as the forms scale them.
RECT Scaled(const RECT& stored, int dpi) {
  return RECT{MulDiv(stored.left, dpi, 96), MulDiv(stored.top, dpi, 96),
              MulDiv(stored.right, dpi, 96), MulDiv(stored.bottom, dpi, 96)};
}

std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> children;
  EnumChildWindows(
      parent,
      [](HWND child, LPARAM list) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  return children;
}

// How a window's process deals with densities, as the system records it per window: 2 is
// aware of each display's density. Nothing on systems that cannot say.
std::optional<int> AwarenessOf(HWND window) {
  HMODULE user32 = GetModuleHandleA("user32.dll");
  const auto contextOf = reinterpret_cast<HANDLE(WINAPI*)(HWND)>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetWindowDpiAwarenessContext")));
  const auto awarenessOf = reinterpret_cast<int(WINAPI*)(HANDLE)>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
  if (!contextOf || !awarenessOf) return std::nullopt;
  return awarenessOf(contextOf(window));
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

class AtDensity : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
    // Read the launcher's windows in real pixels: a test unaware of densities would be shown
    // them scaled back to 96 dpi.
    using SetContext = BOOL(WINAPI*)(HANDLE);
    const auto setContext = reinterpret_cast<SetContext>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("user32.dll"), "SetProcessDpiAwarenessContext")));
    if (!setContext || !setContext(reinterpret_cast<HANDLE>(-4) /* per monitor, version 2 */))
      SetProcessDPIAware();
  }

  AtDensity() {
    book_.id = NewBookId();
    book_.prefix = LauncherBytes();
    // Enough entries to keep the dialog up while it is measured.
    for (int i = 0; i < 3000; ++i)
      book_.entries.push_back({"pad\\" + std::to_string(i) + ".txt", Bytes(256, 'p')});
  }
  ~AtDensity() override { RemoveTree(BookFolder(book_.id)); }

  TestBook book_;
  ScratchFolder scratch_;
};

TEST_P(AtDensity, DialogAndWindowAreLaidOutForTheDisplay) {
  const int dpi = GetParam();
  const TScopedLogPixels density(static_cast<DWORD>(dpi));
  const std::string exe = scratch_.Path() + "\\QuivoBook.exe";
  WriteWholeFile(exe, book_.Build());
  const Process process = Process::Start(exe);

  // The progress dialog.
  const auto dialog = WaitForProgressDialog(process, kBound);
  ASSERT_TRUE(dialog) << Summary(TopWindowsOf(process.Id()));
  const HWND dlg = dialog->window.handle;
  // Laid out by the launcher itself: a window the system stretches would measure the same, but
  // blurred, and belong to a process unaware of densities.
  const std::optional<int> awareness = AwarenessOf(dlg);
  if (awareness) {
    EXPECT_EQ(*awareness, 2) << "aware of each display's density";
  }
  const RECT client = ClientRectOf(dlg);
  EXPECT_EQ(client.right, MulDiv(layouts::kProgressClientWidth, dpi, 96));
  EXPECT_EQ(client.bottom, MulDiv(layouts::kProgressClientHeight, dpi, 96));
  ASSERT_NE(dialog->abort, nullptr);
  ASSERT_NE(dialog->bar, nullptr);
  EXPECT_EQ(Show(PlaceOf(dialog->abort)), Show(Scaled({352, 65, 427, 90}, dpi)));
  EXPECT_EQ(Show(PlaceOf(dialog->bar)), Show(Scaled({8, 33, 428, 49}, dpi)));
  const std::string processing = "Processing:";
  const HWND label = FindChild(dlg, "Static", &processing);
  ASSERT_NE(label, nullptr);
  const SIZE text = TextSize(dpi, processing);
  const int at = MulDiv(8, dpi, 96);
  EXPECT_EQ(Show(PlaceOf(label)), Show({at, at, at + text.cx, at + text.cy}))
      << "the label in the font for " << dpi;
  for (HWND child : ChildrenOf(dlg))
    EXPECT_TRUE(Inside(PlaceOf(child), client)) << Show(PlaceOf(child));

  // The launcher window: the work area, the browser filling it, the label beneath it.
  const auto window = WaitForWindow(process, IsLauncherWindow, kBound);
  ASSERT_TRUE(window) << Summary(TopWindowsOf(process.Id()));
  RECT area{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  RECT bounds{};
  GetWindowRect(window->handle, &bounds);
  EXPECT_EQ(Show(bounds), Show(area));
  const RECT launcherClient = ClientRectOf(window->handle);
  const HWND browser = FindChild(window->handle, "QuivoWebBrowser");
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(Show(PlaceOf(browser)), Show(launcherClient));
  const std::string caption = "Launcher";
  const HWND label1 = FindChild(window->handle, "Static", &caption);
  ASSERT_NE(label1, nullptr);
  const SIZE label1Text = TextSize(dpi, caption);
  const int label1At = MulDiv(56, dpi, 96);
  EXPECT_EQ(Show(PlaceOf(label1)),
            Show({label1At, label1At, label1At + label1Text.cx, label1At + label1Text.cy}));

  PostClose(window->handle);
  EXPECT_EQ(process.Wait(kBound), 0u);
}

INSTANTIATE_TEST_SUITE_P(Dpi, AtDensity, ::testing::Values(96, 144, 192),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace e2e
