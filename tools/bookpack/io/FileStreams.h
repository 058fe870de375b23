// Files on disk: a reader for book files and packages that reports failures with the
// system's reason and the user's path, and a package source over it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BookFormat/PackageReader.h"

namespace bookpack {

// One copy buffer is used for every file: data is streamed, never held whole. A large one
// reads and writes a large file in few system calls, each handed straight to the output.
inline constexpr size_t kCopyBufferSize = size_t{1} << 20;

struct FileCloser {
  void operator()(std::FILE* file) const { (void)std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// The system's words for an errno value, e.g. "Permission denied".
std::string SystemReason(int errorNumber);

// A file opened for reading; every failure throws Refusal "cannot read PATH: REASON".
class InputFile {
 public:
  explicit InputFile(const std::filesystem::path& path);
  // Reads up to count bytes; fewer only at the end of the file.
  size_t Read(void* buffer, size_t count);
  void Seek(int64_t pos);
  // The file's length; it may move the read position, so Seek before reading on.
  int64_t Size();
  const std::filesystem::path& Path() const { return path_; }

 private:
  [[noreturn]] void Fail(int errorNumber) const;

  std::filesystem::path path_;
  UniqueFile file_;
};

class FileSource : public book::TPackageSource {
 public:
  explicit FileSource(const std::filesystem::path& path);
  int64_t Size() override { return size_; }
  size_t ReadAt(int64_t pos, void* buffer, size_t count) override;

 private:
  InputFile file_;
  int64_t size_ = 0;
};

// A whole file in memory, for the small ones (a launcher stub, an icon): at most maxSize
// bytes, a larger file is refused with its path.
std::vector<unsigned char> ReadWholeFile(const std::filesystem::path& path, int64_t maxSize);

}  // namespace bookpack
