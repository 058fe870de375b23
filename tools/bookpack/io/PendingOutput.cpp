// The temporary file is created exclusively: a file or a symbolic link already standing at
// its name (planted, or left by a killed run) is never truncated or followed. It lies
// beside the final file so that the rename stays on one file system. Messages name the
// final path: the temporary name means nothing to the user.
#include "tools/bookpack/io/PendingOutput.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "tools/bookpack/io/Refusal.h"
#include "tools/bookpack/io/TextConversion.h"

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>

#include "platform/base/Handles.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace bookpack {
namespace {

// A book of many small files is written in pieces of a few bytes to a few KiB; gathered into
// large writes, the output costs a system call per MiB instead of one per file.
constexpr size_t kOutputBufferSize = size_t{1} << 20;

// Two runs writing the same output at once must not share a temporary file.
long ProcessId() {
#ifdef _WIN32
  return _getpid();
#else
  return static_cast<long>(getpid());
#endif
}

#ifdef _WIN32
int ErrnoFromWindows(DWORD error) {
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
      return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

std::FILE* CreateExclusive(const std::filesystem::path& path, const std::filesystem::path&) {
  TKernelHandle handle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle) {
    errno = ErrnoFromWindows(GetLastError());
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle.Get()), _O_WRONLY | _O_BINARY);
  if (fd < 0) return nullptr;
  handle.Release();  // the descriptor owns it now
  std::FILE* file = _fdopen(fd, "wb");
  if (!file) _close(fd);
  return file;
}
#else
std::FILE* CreateExclusive(const std::filesystem::path& path,
                           const std::filesystem::path& modeFrom) {
  struct stat info {};
  const mode_t mode = stat(modeFrom.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0666;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "wb");
  if (!file) {
    const int saved = errno;
    close(fd);
    errno = saved;
  }
  return file;
}
#endif

}  // namespace

PendingOutput::PendingOutput(std::filesystem::path finalPath, const std::filesystem::path& modeFrom)
    : finalPath_(std::move(finalPath)) {
  tempPath_ = finalPath_;
  tempPath_ += ".part" + std::to_string(ProcessId());
  errno = 0;
  file_.reset(CreateExclusive(tempPath_, modeFrom));
  if (!file_) {
    const int error = errno;
    if (error == EEXIST) {
      throw Refusal("cannot create " + Shown(finalPath_) + ": the temporary file " +
                    Shown(tempPath_.filename()) +
                    " already stands beside it (another run, or something placed there); "
                    "remove it and try again");
    }
    Fail("cannot create", error);
  }
  buffer_ = std::make_unique_for_overwrite<char[]>(kOutputBufferSize);
#ifdef _WIN32
  (void)std::setvbuf(file_.get(), buffer_.get(), _IOFBF, kOutputBufferSize);
#else
  (void)std::setvbuf(file_.get(), nullptr, _IONBF, 0);  // every write goes through Flush
  pieces_.reserve(IOV_MAX);
#endif
}

PendingOutput::~PendingOutput() {
  if (committed_) return;
  file_.reset();
  std::error_code ignored;
  std::filesystem::remove(tempPath_, ignored);
}

void PendingOutput::Fail(const std::string& what, int errorNumber) {
  throw Refusal(what + " " + Shown(finalPath_) + ": " +
                (errorNumber != 0 ? SystemReason(errorNumber) : "unknown error"));
}

#ifdef _WIN32
void PendingOutput::Write(const void* bytes, size_t count) {
  errno = 0;
  if (std::fwrite(bytes, 1, count, file_.get()) != count) Fail("cannot write", errno);
}

void PendingOutput::WriteHeld(const void* bytes, size_t count) { Write(bytes, count); }

void PendingOutput::Flush() {}
#else
void PendingOutput::Write(const void* bytes, size_t count) {
  while (count > 0) {
    if (buffered_ == kOutputBufferSize || pieces_.size() == IOV_MAX) Flush();
    const size_t part = std::min(count, kOutputBufferSize - buffered_);
    std::memcpy(buffer_.get() + buffered_, bytes, part);
    Gather(buffer_.get() + buffered_, part);
    buffered_ += part;
    bytes = static_cast<const char*>(bytes) + part;
    count -= part;
  }
}

void PendingOutput::WriteHeld(const void* bytes, size_t count) {
  if (count == 0) return;
  if (pieces_.size() == IOV_MAX) Flush();
  Gather(bytes, count);
}

// The callers make room first: a flush in here would hand buffer_ back while the bytes just
// copied into it wait to be written.
void PendingOutput::Gather(const void* bytes, size_t count) {
  if (!pieces_.empty()) {  // bytes that continue the piece before join it
    iovec& last = pieces_.back();
    if (static_cast<const char*>(last.iov_base) + last.iov_len == bytes) {
      last.iov_len += count;
      return;
    }
  }
  pieces_.push_back({const_cast<void*>(bytes), count});
}

void PendingOutput::Flush() {
  const int fd = fileno(file_.get());
  size_t first = 0;
  while (first < pieces_.size()) {
    const int count = static_cast<int>(std::min<size_t>(pieces_.size() - first, IOV_MAX));
    const ssize_t n = writev(fd, pieces_.data() + first, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("cannot write", n < 0 ? errno : ENOSPC);
    // A short write leaves the rest of the pieces for the next call.
    for (auto left = static_cast<size_t>(n); left > 0;) {
      iovec& piece = pieces_[first];
      const size_t used = std::min(left, piece.iov_len);
      piece.iov_base = static_cast<char*>(piece.iov_base) + used;
      piece.iov_len -= used;
      left -= used;
      if (piece.iov_len == 0) ++first;
    }
    while (first < pieces_.size() && pieces_[first].iov_len == 0) ++first;
  }
  pieces_.clear();
  buffered_ = 0;
}
#endif

void PendingOutput::Commit() {
  Flush();
  errno = 0;
  if (std::fflush(file_.get()) != 0) Fail("cannot write", errno);
  std::FILE* file = file_.release();
  if (std::fclose(file) != 0) Fail("cannot write", errno);
  std::error_code error;
  std::filesystem::rename(tempPath_, finalPath_, error);
  if (error) throw Refusal("cannot write " + Shown(finalPath_) + ": " + error.message());
  committed_ = true;
}

}  // namespace bookpack
