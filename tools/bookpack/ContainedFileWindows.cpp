// Windows has no openat; each folder on the way is checked for a reparse point (symbolic
// link or junction) before it is entered, and the file is opened without following one.
#include <windows.h>

#include <system_error>

#include "tools/bookpack/ContainedFile.h"
#include "platform/base/Handles.h"
#include "tools/bookpack/FileStreams.h"
#include "tools/bookpack/Refusal.h"

namespace bookpack {
namespace {

// Entry names are bytes in the reader's ANSI code page, which is how the launcher's
// single-byte file functions read them; converted the same way here, not byte by byte.
std::wstring Wide(const std::string& name) {
  if (name.empty()) return {};
  const int length =
      MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), out.data(), length);
  return out;
}

std::string LastError() { return std::system_category().message(static_cast<int>(GetLastError())); }

bool IsReparsePoint(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

struct ContainedFile::Handle {
  TKernelHandle file;
};

ContainedFile::ContainedFile(const std::filesystem::path& root,
                             const std::vector<std::string>& components,
                             std::vector<std::filesystem::path>& created)
    : shown_(Shown(root)) {
  std::wstring path = root.wstring();
  for (size_t i = 0; i + 1 < components.size(); ++i) {
    path += L"\\" + Wide(components[i]);
    shown_ += "\\" + components[i];
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      if (CreateDirectoryW(path.c_str(), nullptr)) {
        created.emplace_back(path);
      } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
        throw Refusal("cannot create " + shown_ + ": " + LastError());
      }
      attributes = GetFileAttributesW(path.c_str());
    }
    if (IsReparsePoint(attributes) || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      throw Refusal("refused to enter " + shown_ + ": a link or not a folder");
    }
  }
  path += L"\\" + Wide(components.back());
  shown_ += "\\" + components.back();
  if (IsReparsePoint(GetFileAttributesW(path.c_str()))) {
    throw Refusal("refused to write " + shown_ + ": it is a link");
  }
  // Created exclusively first, so that the file is known to be ours to take away again.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    created.emplace_back(path);
  } else if (GetLastError() == ERROR_FILE_EXISTS) {
    file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) throw Refusal("cannot create " + shown_ + ": " + LastError());
  handle_ = std::make_unique<Handle>(Handle{TKernelHandle(file)});
}

ContainedFile::~ContainedFile() = default;

void ContainedFile::Write(std::span<const unsigned char> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    if (!WriteFile(handle_->file.Get(), bytes.data() + done, chunk, &written, nullptr) ||
        written == 0) {
      throw Refusal("cannot write " + shown_ + ": " + LastError());
    }
    done += written;
  }
}

}  // namespace bookpack
