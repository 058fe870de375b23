// Every step is relative to an open folder descriptor with O_NOFOLLOW, so a link swapped in
// between a check and its use cannot redirect the walk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/bookpack/ContainedFile.h"
#include "tools/bookpack/FileStreams.h"
#include "tools/bookpack/Refusal.h"

namespace bookpack {
namespace {

// Walks from a root folder down to one file, making missing folders on the way, and then writes
// bytes into that file. The constructor does the whole walk and keeps just the last descriptor in
// the handle, which Write uses until the destructor closes it. The path kept for messages grows
// with the walk, so a Refusal names the component that failed. Failures are worded from errno, so
// that text has to be built before another system call can change it.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string Reason(const std::string& what) {
  if (errno == ELOOP || errno == ENOTDIR) return what + " is a symbolic link or not a folder";
  return what + ": " + std::strerror(errno);
}

}  // namespace

struct ContainedFile::Handle {
  Descriptor fd;
};

ContainedFile::ContainedFile(const std::filesystem::path& root,
                             const std::vector<std::string>& components,
                             std::vector<std::filesystem::path>& created)
    : shown_(Shown(root)) {
  std::filesystem::path path = root;
  Descriptor folder(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) throw Refusal(Reason(shown_));
  for (size_t i = 0; i + 1 < components.size(); ++i) {
    shown_ += "/" + components[i];
    path /= components[i];
    // Tried without looking first: EEXIST says that the name is taken, not by what, and the openat
    // below decides whether it is a real folder.
    if (mkdirat(folder.get(), components[i].c_str(), 0777) == 0) {
      created.push_back(path);
    } else if (errno != EEXIST) {
      throw Refusal("cannot create " + Reason(shown_));
    }
    Descriptor next(openat(folder.get(), components[i].c_str(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) throw Refusal("refused to enter " + Reason(shown_));
    // The move is a swap, so next now holds the parent folder and closes it at the end of this
    // pass.
    folder = std::move(next);
  }
  shown_ += "/" + components.back();
  path /= components.back();
  // Created exclusively first, so that the file is known to be ours to take away again.
  Descriptor file(openat(folder.get(), components.back().c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (file.get() >= 0) {
    created.push_back(path);
  } else if (errno == EEXIST) {
    // A file that was already there is emptied but not added to created, so undoing a failed
    // extraction does not delete it.
    file = Descriptor(openat(folder.get(), components.back().c_str(),
                             O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
  }
  if (file.get() < 0) throw Refusal("cannot create " + Reason(shown_));
  struct stat info {};
  if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    throw Refusal("refused to write " + shown_ + ": not a regular file");
  }
  handle_ = std::make_unique<Handle>(Handle{std::move(file)});
}

ContainedFile::~ContainedFile() = default;

void ContainedFile::Write(std::span<const unsigned char> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(handle_->fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // write may take fewer bytes than asked, so the loop goes on from done. A result of 0 counts
    // as failure, since retrying it might loop for ever.
    if (n <= 0) throw Refusal("cannot write " + Reason(shown_));
    done += static_cast<size_t>(n);
  }
}

}  // namespace bookpack
