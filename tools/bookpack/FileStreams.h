// Package files on disk: a reader's source over an input file and a writer's sink over an
// output stream, both reporting failures as refusals that name the file.
#pragma once

#include <filesystem>
#include <fstream>

#include "PackageReader.h"
#include "PackageWriter.h"

namespace bookpack {

// One copy buffer is used for every file: data is streamed, never held whole.
inline constexpr size_t kCopyBufferSize = size_t{64} * 1024;

class FileSource : public book::PackageSource {
 public:
  explicit FileSource(const std::filesystem::path& path);
  int64_t Size() override { return size_; }
  size_t ReadAt(int64_t pos, void* buffer, size_t count) override;

 private:
  std::filesystem::path path_;
  std::ifstream stream_;
  int64_t size_ = 0;
};

class StreamSink : public book::PackageSink {
 public:
  StreamSink(std::ofstream& stream, const std::filesystem::path& shownPath)
      : stream_(stream), shownPath_(shownPath) {}
  void Write(const void* bytes, size_t count) override;

 private:
  std::ofstream& stream_;
  std::filesystem::path shownPath_;
};

// The path as the user should see it in a message.
std::string Shown(const std::filesystem::path& path);

}  // namespace bookpack
