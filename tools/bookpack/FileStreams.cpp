// File-backed package source and sink.
#include "FileStreams.h"

#include "Refusal.h"

namespace bookpack {

// Opens package input for reads at any position, and passes output to a stream the caller owns, so
// that stream must outlive its sink. A failed open or write, or a stream gone bad, ends in a
// Refusal.
std::string Shown(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

FileSource::FileSource(const std::filesystem::path& path)
    : path_(path), stream_(path, std::ios::binary) {
  std::error_code error;
  // The error_code overload does not throw, so a failed status query also ends in the Refusal
  // below.
  if (!stream_ || !std::filesystem::is_regular_file(path, error)) {
    throw Refusal("cannot open " + Shown(path));
  }
  stream_.seekg(0, std::ios::end);
  size_ = static_cast<int64_t>(stream_.tellg());
  if (size_ < 0) throw Refusal("cannot read the size of " + Shown(path));
}

size_t FileSource::ReadAt(int64_t pos, void* buffer, size_t count) {
  // A read that met the end leaves eofbit and failbit set, and seekg would then fail. A short
  // count is a normal result; only badbit is refused.
  stream_.clear();
  stream_.seekg(pos);
  stream_.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
  const std::streamsize got = stream_.gcount();
  if (stream_.bad()) throw Refusal("cannot read " + Shown(path_));
  return static_cast<size_t>(got);
}

void StreamSink::Write(const void* bytes, size_t count) {
  stream_.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(count));
  if (!stream_) throw Refusal("cannot write " + Shown(shownPath_) + " (is the disk full?)");
}

}  // namespace bookpack
