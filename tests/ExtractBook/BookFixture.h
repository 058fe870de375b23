// What the extractor's tests share: a test book written to a package file, its book folder
// under C:\ProgramData\Lumbrix\SE with an id of its own, cleaned up afterwards, and a watch on
// the progress dialog's bar.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ExtractBook/ExtractBook.h"
#include "platform/base/Handles.h"
#include "platform/base/WideText.h"
#include "platform/files/FileSystem.h"
#include "tests/support/MemoryPackage.h"
#include "tests/support/PackageLayout.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/win/TestFiles.h"

namespace quivo_test {

using book::testing::Bytes;
using book::testing::PackageLayout;
using book::testing::TestBook;
using book::testing::TestEntry;
using book::testing::ToBytes;

inline void Put32(Bytes& file, size_t pos, int32_t value) { book::StoreInt32(&file[pos], value); }

// Follows the progress bar through the messages it is sent: its range and each position, with a
// call at every position so a test can look at the disk, or click Abort, at that moment.
class ProgressWatch {
 public:
  ProgressWatch() {
    Current() = this;
    FHook =
        ::SetWindowsHookExA(WH_CALLWNDPROC, &ProgressWatch::Hook, nullptr, ::GetCurrentThreadId());
  }
  ProgressWatch(const ProgressWatch&) = delete;
  ProgressWatch& operator=(const ProgressWatch&) = delete;
  ~ProgressWatch() {
    ::UnhookWindowsHookEx(FHook);
    Current() = nullptr;
  }

  int rangesSet = 0;               // PBM_SETRANGE32 messages, one per bar made and range set
  int32_t maximum = -1;            // the last range's maximum
  std::vector<int32_t> positions;  // positions since the last range was set
  HWND dialog = nullptr;           // the window that holds the bar
  std::string caption;             // the dialog's caption when the first entry comes up
  std::function<void(int32_t)> onPosition;

  // Posts a click on the dialog's Abort button, handled when messages next run.
  void ClickAbort() const {
    HWND button = ::FindWindowExA(dialog, nullptr, "Button", "Abort");
    ASSERT_NE(button, nullptr);
    ::PostMessageA(button, BM_CLICK, 0, 0);
  }

 private:
  static ProgressWatch*& Current() {
    static ProgressWatch* current = nullptr;
    return current;
  }

  static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
    ProgressWatch* self = Current();
    if (code == HC_ACTION && self) {
      const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
      if (message->message == PBM_SETRANGE32) {
        ++self->rangesSet;
        self->maximum = static_cast<int32_t>(message->lParam);
        self->positions.clear();
        self->dialog = ::GetAncestor(message->hwnd, GA_ROOT);
      } else if (message->message == PBM_SETPOS) {
        const auto position = static_cast<int32_t>(message->wParam);
        self->positions.push_back(position);
        if (self->caption.empty() && self->dialog && position > 0) {
          char text[256] = {};
          ::GetWindowTextA(self->dialog, text, sizeof text);
          self->caption = text;
        }
        if (self->onPosition) self->onPosition(position);
      }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
  }

  HHOOK FHook = nullptr;
};

// One test's book: its own id, its package file and its book folder, all removed afterwards.
class BookTest : public ::testing::Test {
 protected:
  BookTest() : FTemp("extract") {
    static int sequence = 0;
    FBook.id = "qt" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++sequence);
    FPackagePath = FTemp / "book.exe";
    FSavedCurrentDir = GetCurrentDir();
  }
  ~BookTest() override {
    ::SetCurrentDirectoryA(FSavedCurrentDir.c_str());
    testsupport::RemoveTree(BookFolder());
  }

  std::string BookFolder() const { return GetBookRootFolder() + "\\" + FBook.id; }
  std::string Target(const std::string& name) const { return BookFolder() + "\\" + name; }

  void WritePackage(const Bytes& bytes) const {
    testsupport::WriteFileText(FPackagePath, std::string(bytes.begin(), bytes.end()));
  }
  void WritePackage() const { WritePackage(FBook.Build()); }
  // The package file as the launcher names its own file.
  std::wstring PackageFile() const { return WideFrom(CP_ACP, FPackagePath); }

  // Names the files in a folder, "." and ".." left out.
  static std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    const TFindHandle find(::FindFirstFileA((folder + "\\*").c_str(), &data));
    if (!find) return names;
    do {
      const std::string name = data.cFileName;
      if (name != "." && name != "..") names.push_back(name);
    } while (::FindNextFileA(find.Get(), &data));
    return names;
  }

  static std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

  testsupport::ScratchFolder FTemp;
  TestBook FBook;
  std::string FPackagePath;
  std::string FSavedCurrentDir;
};

}  // namespace quivo_test
