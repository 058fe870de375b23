// An output file that appears only when complete: it is written under a temporary name
// beside its final place and renamed into place by Commit. Until then the destructor
// removes it, so a refused, failed or interrupted run leaves nothing behind.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#ifndef _WIN32
#include <sys/uio.h>
#endif

#include "BookFormat/PackageWriter.h"
#include "tools/bookpack/io/FileStreams.h"

namespace bookpack {

class PendingOutput : public book::TPackageSink {
 public:
  // modeFrom: the file whose permission bits the output takes (the launcher: the book is
  // as executable as the stub it was made from).
  PendingOutput(std::filesystem::path finalPath, const std::filesystem::path& modeFrom);
  ~PendingOutput() override;
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;

  // Throws Refusal naming the final path and the system's reason.
  void Write(const void* bytes, size_t count) override;
  // Bytes that must stay unchanged until the next Flush: on Linux they are written from where
  // they are, so a book's data reaches the file without a copy in between.
  void WriteHeld(const void* bytes, size_t count) override;
  // Writes what was given so far; held bytes may change after it.
  void Flush();
  // Flushes, closes and renames the file into place, replacing an older file there.
  void Commit();

 private:
  [[noreturn]] void Fail(const std::string& what, int errorNumber);

  std::filesystem::path finalPath_;
  std::filesystem::path tempPath_;
  // The stream's buffer on Windows (declared before file_, so it outlives the stream); on
  // Linux the copies of the small writes waiting for Flush.
  std::unique_ptr<char[]> buffer_;
  UniqueFile file_;
#ifndef _WIN32
  // Small writes (the entries' heads) are copied into buffer_, held bytes are pointed at,
  // and both go out in order with one writev per many entries.
  void Gather(const void* bytes, size_t count);
  size_t buffered_ = 0;
  std::vector<iovec> pieces_;
#endif
  bool committed_ = false;
};

}  // namespace bookpack
