// A folder of one test's own under the system's temporary folder, removed with everything in it
// when the test is done, read-only files and folders included. The host, Windows and
// end-to-end tests share it, so it is std::filesystem throughout, except for the one thing
// std::filesystem does not tell on Windows: whether a folder is a junction.
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace testsupport {

namespace fs = std::filesystem;

// A link (symbolic link, junction, mount point) is removed itself and never followed, so that a
// test that links to a folder elsewhere does not empty that folder.
inline bool IsLink(const fs::path& path) {
#ifdef _WIN32
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
#else
  std::error_code ignored;
  return fs::is_symlink(fs::symlink_status(path, ignored));
#endif
}

// Deletes a file or a whole tree whatever its permissions or attributes. What cannot be
// deleted (a file another process holds open) stays: clean-up must not fail a test.
inline void RemoveTree(const fs::path& path) {
  std::error_code ignored;
  if (IsLink(path)) {
#ifdef _WIN32
    if (!::RemoveDirectoryW(path.c_str())) ::DeleteFileW(path.c_str());
#else
    fs::remove(path, ignored);
#endif
    return;
  }
  const fs::file_status status = fs::symlink_status(path, ignored);
  if (!fs::exists(status)) return;
    // Windows refuses to delete a read-only file; Linux keeps the entries of a folder its owner
    // may not write.
#ifdef _WIN32
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
#else
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
#endif
  if (fs::is_directory(status)) {
    std::vector<fs::path> children;
    for (fs::directory_iterator it(path, ignored), end; !ignored && it != end;
         it.increment(ignored)) {
      children.push_back(it->path());
    }
    for (const fs::path& child : children) RemoveTree(child);
  }
  fs::remove(path, ignored);
}

// A path below a scratch folder. It also reads as narrow text, implicitly, because the Windows
// tests hand it straight to the system's "A" functions and to the platform classes, which take
// std::string (std::filesystem's own text is wide there).
class ScratchPath : public fs::path {
 public:
  using fs::path::path;
  ScratchPath(fs::path path) : fs::path(std::move(path)) {}
  operator std::string() const { return string(); }
};

class ScratchFolder {
 public:
  // The name tells whose folder it is (quivo-<purpose>-<random>) and is new: a folder left by
  // an earlier, killed run is never reused.
  explicit ScratchFolder(std::string_view purpose = "test") {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const unsigned long long tag = (static_cast<unsigned long long>(random()) << 32) ^ random();
      path_ = fs::temp_directory_path() /
              ("quivo-" + std::string(purpose) + "-" + std::to_string(tag % 1000000000000ULL));
      if (fs::create_directory(path_)) return;
    }
    throw std::runtime_error("no fresh scratch folder under " + fs::temp_directory_path().string());
  }
  ~ScratchFolder() { RemoveTree(path_); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder as a path.
  const fs::path& FsPath() const { return path_; }
  // The folder as narrow text.
  std::string Path() const { return path_.string(); }
  ScratchPath operator/(const fs::path& relative) const { return path_ / relative; }

 private:
  fs::path path_;
};

}  // namespace testsupport
