// A reading thread and a bounded queue of batches. The thread starts after the interrupt
// watch has blocked the watched signals, so it inherits the mask and every signal stays for
// the main thread to collect.
//
// Small files are read back to back into one 1 MiB buffer, and the buffer goes to the taker
// whole: the two threads meet once per MiB instead of once per file (every meeting can cost
// a lock wait and a wake-up, which are system calls), and no file costs an allocation of
// its own. Written buffers go back to the reader, so their pages are touched once per run.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tools/bookpack/book/FilePrefetch.h"
#include "tools/bookpack/io/FileStreams.h"
#include "tools/bookpack/io/OpenNode.h"
#include "tools/bookpack/io/Refusal.h"
#include "tools/bookpack/io/TextConversion.h"

namespace bookpack {
namespace {

// One more byte than a piece: the last piece of a file asks for a byte beyond its end, so
// that a file that grew is seen.
constexpr size_t kBatchCapacity = static_cast<size_t>(FilePrefetch::kPieceSize) + 1;

// Batches read ahead and not yet taken: enough to keep the reader ahead of the writer, small
// beside the machine's memory.
constexpr size_t kQueueLimit = 16;

struct Batch {
  std::unique_ptr<unsigned char[]> bytes;
  size_t used = 0;
  struct Span {
    size_t offset;
    size_t length;
    size_t named;  // bytes of name and zero byte in front of a whole file, or 0
  };
  std::vector<Span> pieces;  // in file order
  std::string refusal;       // why the file after the last piece could not be read
};

[[noreturn]] void CannotRead(const BookFile& file, int error) {
  throw Refusal("cannot read " + Shown(file.path) + ": " + SystemReason(error));
}

// Opens each file relative to its folder, kept open while the files of one folder follow
// each other (the table is sorted by name, so they do): the kernel then looks up one name
// per file instead of walking the whole path again.
class FolderOpener {
 public:
  int Open(const BookFile& file) {
    const std::string& path = file.path.native();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return OpenWhole(file);
    const std::string_view folder(path.data(), slash);
    if (folder != folderPath_) {
      folderPath_.assign(folder);
      folder_ = OpenNode(open(folderPath_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    // A folder that cannot be opened is left to the whole path, whose failure names the file.
    if (!folder_.Valid()) return OpenWhole(file);
    const int fd = openat(Fd(folder_), path.c_str() + slash + 1, O_RDONLY | O_CLOEXEC);
    if (fd < 0) CannotRead(file, errno);
    return fd;
  }

 private:
  static int OpenWhole(const BookFile& file) {
    const int fd = open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) CannotRead(file, errno);
    return fd;
  }

  std::string folderPath_;
  OpenNode folder_;
};

// Fills want bytes; returns how many came. A regular file that gives fewer bytes than asked
// has ended, so a small file costs an open, one read and a close.
size_t ReadUpTo(const BookFile& file, int fd, unsigned char* into, size_t want, size_t enough) {
  size_t got = 0;
  while (got < want) {
    const ssize_t n = read(fd, into + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) CannotRead(file, errno);
    if (n == 0) break;
    got += static_cast<size_t>(n);
    if (got == enough) break;  // a short read at the expected end
  }
  return got;
}

}  // namespace

struct FilePrefetch::State {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Batch> ready;
  std::vector<Batch> spare;  // written out, for the reader to fill again
  Batch current;             // the batch pieces are handed out from
  size_t nextPiece = 0;      // in current
  bool stopping = false;
  bool readerDone = false;
  bool readerWaits = false;  // for room in the queue
  bool takerWaits = false;   // for a batch to take
  std::thread reader;

  void Run(const std::vector<BookFile>& files) {
    Batch batch;
    try {
      batch = Empty();
      FolderOpener opener;
      for (const BookFile& file : files) {
        if (!ReadFile(file, opener, batch)) break;
      }
    } catch (const std::exception& e) {  // a Refusal, or no memory left
      batch.refusal = e.what();
    }
    if (!batch.pieces.empty() || !batch.refusal.empty()) Publish(std::move(batch));
    const std::lock_guard lock(mutex);
    readerDone = true;
    changed.notify_all();
  }

  // False when the run is stopping.
  bool ReadFile(const BookFile& file, FolderOpener& opener, Batch& batch) {
    if (file.size == 0) return true;
    const OpenNode opened(opener.Open(file));
    for (int64_t left = file.size; left > 0;) {
      const auto size = static_cast<size_t>(std::min(left, kPieceSize));
      const bool last = static_cast<int64_t>(size) == left;
      const size_t want = size + (last ? 1 : 0);
      size_t named = last && left == file.size ? file.name.size() + 1 : 0;
      if (batch.used + named + want > kBatchCapacity) {
        if (!Publish(std::move(batch))) return false;
        batch = Empty();
      }
      if (batch.used + named + want > kBatchCapacity) named = 0;  // a long name beside a full piece
      if (named > 0) {
        std::copy(file.name.begin(), file.name.end(), batch.bytes.get() + batch.used);
        batch.bytes[batch.used + named - 1] = 0;
        batch.used += named;
      }
      const size_t got = ReadUpTo(file, Fd(opened), batch.bytes.get() + batch.used, want, size);
      if (got < size)
        throw Refusal(Shown(file.path) + " shrank while it was being packed; nothing was written");
      if (got > size)
        throw Refusal(Shown(file.path) + " grew while it was being packed; nothing was written");
      batch.pieces.push_back({batch.used, size, named});
      batch.used += size;
      left -= static_cast<int64_t>(size);
    }
    return true;
  }

  Batch Empty() {
    {
      const std::lock_guard lock(mutex);
      if (!spare.empty()) {
        Batch reused = std::move(spare.back());
        spare.pop_back();
        reused.used = 0;
        reused.pieces.clear();
        return reused;
      }
    }
    Batch fresh;
    fresh.bytes = std::make_unique_for_overwrite<unsigned char[]>(kBatchCapacity);
    return fresh;
  }

  // Queues the batch once there is room; false when the run is stopping.
  bool Publish(Batch batch) {
    std::unique_lock lock(mutex);
    if (!stopping && ready.size() >= kQueueLimit) {
      readerWaits = true;
      changed.wait(lock, [&] { return stopping || ready.size() <= kQueueLimit / 2; });
      readerWaits = false;
    }
    if (stopping) return false;
    ready.push_back(std::move(batch));
    if (takerWaits) changed.notify_all();
    return true;
  }
};

FilePrefetch::FilePrefetch(const std::vector<BookFile>& files) : state_(std::make_unique<State>()) {
  state_->reader = std::thread([this, &files] { state_->Run(files); });
}

FilePrefetch::~FilePrefetch() {
  {
    const std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->changed.notify_all();
  state_->reader.join();
}

FilePrefetch::Piece FilePrefetch::NextPiece() {
  State& s = *state_;
  while (s.nextPiece == s.current.pieces.size()) {
    if (!s.current.refusal.empty()) throw Refusal(s.current.refusal);
    std::unique_lock lock(s.mutex);
    if (s.current.bytes) s.spare.push_back(std::exchange(s.current, Batch{}));
    if (s.ready.empty()) {
      s.takerWaits = true;
      s.changed.wait(lock, [&] { return !s.ready.empty() || s.readerDone; });
      s.takerWaits = false;
      if (s.ready.empty()) throw std::logic_error("more file pieces asked for than the files hold");
    }
    s.current = std::move(s.ready.front());
    s.ready.pop_front();
    s.nextPiece = 0;
    const bool wake = s.readerWaits && s.ready.size() <= kQueueLimit / 2;
    lock.unlock();
    if (wake) s.changed.notify_all();
  }
  const Batch::Span& at = s.current.pieces[s.nextPiece++];
  const unsigned char* const data = s.current.bytes.get() + at.offset;
  Piece piece{{data, at.length}, {}, s.nextPiece == s.current.pieces.size()};
  if (at.named > 0) piece.named = {data - at.named, at.named + at.length};
  return piece;
}

}  // namespace bookpack
