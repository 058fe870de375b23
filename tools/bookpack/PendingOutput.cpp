// Temporary output beside the final file, so the rename stays on one file system.
#include "PendingOutput.h"

#include "FileStreams.h"
#include "Refusal.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace bookpack {
namespace {

// Two runs writing the same output at once must not share a temporary file.
long ProcessId() {
#ifdef _WIN32
  return _getpid();
#else
  return static_cast<long>(getpid());
#endif
}

}  // namespace

PendingOutput::PendingOutput(std::filesystem::path finalPath)
    : finalPath_(std::move(finalPath)) {
  tempPath_ = finalPath_;
  tempPath_ += ".part" + std::to_string(ProcessId());
  stream_.open(tempPath_, std::ios::binary | std::ios::trunc);
  if (!stream_) throw Refusal("cannot create " + Shown(tempPath_));
}

PendingOutput::~PendingOutput() {
  if (committed_) return;
  stream_.close();
  std::error_code ignored;
  std::filesystem::remove(tempPath_, ignored);
}

void PendingOutput::Commit() {
  stream_.close();
  if (!stream_) throw Refusal("cannot write " + Shown(tempPath_) + " (is the disk full?)");
  std::error_code error;
  std::filesystem::rename(tempPath_, finalPath_, error);
  if (error) {
    throw Refusal("cannot move the package to " + Shown(finalPath_) + ": " + error.message());
  }
  committed_ = true;
}

}  // namespace bookpack
