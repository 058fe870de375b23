// The steps on POSIX: each is relative to an open folder descriptor (openat, mkdirat, fstatat,
// unlinkat) with O_NOFOLLOW, so a link swapped in between a check and its use cannot redirect it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/bookpack/io/ContainedFile.h"
#include "tools/bookpack/io/Refusal.h"

namespace bookpack {

OpenNode::~OpenNode() {
  if (Valid()) close(static_cast<int>(native_));
}

namespace contained {
namespace {

NodeId IdOf(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

std::string Reason(const std::string& what) {
  if (errno == ELOOP || errno == ENOTDIR) return what + " is a symbolic link or not a folder";
  return what + ": " + std::strerror(errno);
}

Step Opened(int fd, bool made, const std::string& name, const std::string& shown) {
  OpenNode node(fd);
  struct stat info {};
  if (fstat(fd, &info) != 0) throw Refusal("cannot read " + Reason(shown));
  return {std::move(node), IdOf(info), made, name};
}

// An existing name is looked at before it is opened: a pipe opened for writing would wait for
// a reader, and a device may act on being opened. What is opened is checked to be the regular
// file looked at, and is opened without waiting, in case another took its place meanwhile.
Step ReplaceExisting(int parent, const std::string& name, const std::string& shown) {
  struct stat before {};
  if (fstatat(parent, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) {
    throw Refusal("cannot create " + Reason(shown));
  }
  if (S_ISLNK(before.st_mode)) throw Refusal("refused to write " + shown + ": a symbolic link");
  if (!S_ISREG(before.st_mode)) {
    throw Refusal("refused to write " + shown + ": not a regular file but a " +
                  (S_ISDIR(before.st_mode)    ? "folder"
                   : S_ISFIFO(before.st_mode) ? "named pipe"
                   : S_ISSOCK(before.st_mode) ? "socket"
                                              : "device"));
  }
  const int fd =
      openat(parent, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw Refusal("cannot create " + Reason(shown));
  Step step = Opened(fd, false, name, shown);
  struct stat after {};
  if (fstat(fd, &after) != 0 || !S_ISREG(after.st_mode) || !(step.id == IdOf(before))) {
    throw Refusal("refused to write " + shown + ": it was replaced while being opened");
  }
  if (ftruncate(fd, 0) != 0 || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    throw Refusal("cannot empty " + Reason(shown));
  }
  return step;
}

}  // namespace

Step OpenFolderPath(const std::filesystem::path& path, const std::string& shown) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw Refusal("cannot open " + Reason(shown));
  return Opened(fd, false, {}, shown);
}

bool IsEmptyFolder(const OpenNode& folder, const std::string& shown) {
  const int copy = fcntl(Fd(folder), F_DUPFD_CLOEXEC, 0);
  DIR* listing = copy < 0 ? nullptr : fdopendir(copy);
  if (listing == nullptr) {
    if (copy >= 0) close(copy);
    throw Refusal("cannot list " + Reason(shown));
  }
  bool empty = true;
  while (const dirent* entry = readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  closedir(listing);
  return empty;
}

Step EnterFolder(const OpenNode& parent, const std::string& name, const std::string& shown) {
  bool made = false;
  if (mkdirat(Fd(parent), name.c_str(), 0777) == 0) {
    made = true;
  } else if (errno != EEXIST) {
    throw Refusal("cannot create " + Reason(shown));
  }
  const int fd = openat(Fd(parent), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw Refusal("refused to enter " + Reason(shown));
  return Opened(fd, made, name, shown);
}

Step MakeFile(const OpenNode& parent, const std::string& name, const std::string& shown) {
  // Created exclusively first, so that the file is known to be ours to take away again.
  const int fd = openat(Fd(parent), name.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd >= 0) return Opened(fd, true, name, shown);
  if (errno != EEXIST) throw Refusal("cannot create " + Reason(shown));
  return ReplaceExisting(Fd(parent), name, shown);
}

Step EnterFolder(const OpenNode& parent, const std::filesystem::path& name,
                 const std::string& shown) {
  return EnterFolder(parent, name.string(), shown);
}

bool ReopenFolder(const OpenNode& parent, const std::filesystem::path& name, NodeId id,
                  OpenNode& out) {
  const int fd = openat(Fd(parent), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  OpenNode node(fd);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !(IdOf(info) == id)) return false;
  out = std::move(node);
  return true;
}

bool RemoveIfSame(const OpenNode& parent, const std::filesystem::path& name, NodeId id,
                  bool folder) {
  struct stat info {};
  if (fstatat(Fd(parent), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!(IdOf(info) == id)) return false;
  return unlinkat(Fd(parent), name.c_str(), folder ? AT_REMOVEDIR : 0) == 0;
}

void WriteAll(const OpenNode& file, std::span<const unsigned char> bytes,
              const std::string& shown) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(Fd(file), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw Refusal("cannot write " + Reason(shown));
    done += static_cast<size_t>(n);
  }
}

}  // namespace contained
}  // namespace bookpack
