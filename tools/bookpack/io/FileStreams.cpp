// stdio rather than iostreams: fopen and fread leave errno set, so every message can carry
// the system's reason, which std::ifstream loses.
#include "tools/bookpack/io/FileStreams.h"

#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "tools/bookpack/io/Refusal.h"
#include "tools/bookpack/io/TextConversion.h"

namespace bookpack {

std::string SystemReason(int errorNumber) { return std::strerror(errorNumber); }

InputFile::InputFile(const std::filesystem::path& path) : path_(path) {
  errno = 0;
#ifdef _WIN32
  file_.reset(_wfopen(path.c_str(), L"rb"));
#else
  file_.reset(std::fopen(path.c_str(), "rbe"));
#endif
  if (!file_) Fail(errno);
  // Every read is of a whole buffer or of a few header bytes: the stream's own buffer would
  // only add a copy and a system call to learn its size.
  (void)std::setvbuf(file_.get(), nullptr, _IONBF, 0);
#ifdef _WIN32
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (!error && std::filesystem::is_directory(status)) Fail(EISDIR);
#else
  // Asked of the open file rather than of its path: one system call, and about this file.
  struct stat info {};
  if (fstat(fileno(file_.get()), &info) != 0) Fail(errno);
  if (S_ISDIR(info.st_mode)) Fail(EISDIR);
#endif
}

void InputFile::Fail(int errorNumber) const {
  throw Refusal("cannot read " + Shown(path_) + ": " +
                (errorNumber != 0 ? SystemReason(errorNumber) : "unknown error"));
}

size_t InputFile::Read(void* buffer, size_t count) {
  errno = 0;
  const size_t got = std::fread(buffer, 1, count, file_.get());
  if (got < count && std::ferror(file_.get())) Fail(errno);
  return got;
}

void InputFile::Seek(int64_t pos) {
  errno = 0;
#ifdef _WIN32
  const int result = _fseeki64(file_.get(), pos, SEEK_SET);
#else
  const int result = fseeko(file_.get(), static_cast<off_t>(pos), SEEK_SET);
#endif
  if (result != 0) Fail(errno);
}

int64_t InputFile::Size() {
  errno = 0;
#ifndef _WIN32
  struct stat info {};
  if (fstat(fileno(file_.get()), &info) != 0) Fail(errno);
  if (S_ISREG(info.st_mode)) return static_cast<int64_t>(info.st_size);
#endif
#ifdef _WIN32
  const bool ok = _fseeki64(file_.get(), 0, SEEK_END) == 0;
  const int64_t size = ok ? _ftelli64(file_.get()) : -1;
#else
  const bool ok = fseeko(file_.get(), 0, SEEK_END) == 0;
  const int64_t size = ok ? static_cast<int64_t>(ftello(file_.get())) : -1;
#endif
  if (size < 0) Fail(errno);
  return size;
}

std::vector<unsigned char> ReadWholeFile(const std::filesystem::path& path, int64_t maxSize) {
  InputFile in(path);
  const int64_t size = in.Size();
  if (size > maxSize) {
    throw Refusal(Shown(path) + " is " + std::to_string(size) + " bytes, more than the " +
                  std::to_string(maxSize) + " expected of it");
  }
  std::vector<unsigned char> bytes(static_cast<size_t>(size));
  in.Seek(0);
  if (in.Read(bytes.data(), bytes.size()) != bytes.size()) {
    throw Refusal(Shown(path) + " shrank while it was being read");
  }
  return bytes;
}

FileSource::FileSource(const std::filesystem::path& path) : file_(path) { size_ = file_.Size(); }

size_t FileSource::ReadAt(int64_t pos, void* buffer, size_t count) {
  if (pos < 0 || pos >= size_) return 0;
  file_.Seek(pos);
  return file_.Read(buffer, count);
}

}  // namespace bookpack
