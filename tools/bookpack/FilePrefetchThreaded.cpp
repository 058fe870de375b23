// A reading thread and a bounded queue of pieces. The thread starts after the interrupt
// watch has blocked the watched signals, so it inherits the mask and every signal stays for
// the main thread to collect.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tools/bookpack/FilePrefetch.h"
#include "tools/bookpack/FileStreams.h"
#include "tools/bookpack/Refusal.h"

namespace bookpack {
namespace {

// Bytes read ahead and not yet taken: enough to keep the reader ahead of the writer, small
// beside the machine's memory.
constexpr int64_t kQueueLimit = int64_t{16} << 20;

// Bytes are read into buffers that are not cleared first, and whole-piece buffers go back
// to the reader once written: a large file costs no allocation per megabyte.
struct Piece {
  std::unique_ptr<unsigned char[]> bytes;
  size_t capacity = 0;
  size_t length = 0;
  std::string refusal;  // the reason the file could not be read, when it could not
};

[[noreturn]] void CannotRead(const BookFile& file, int error) {
  throw Refusal("cannot read " + Shown(file.path) + ": " + SystemReason(error));
}

struct Descriptor {
  int fd;
  ~Descriptor() { close(fd); }
};

// Fills want bytes (one byte more is asked for on the last piece, so that a file that grew
// is seen); returns how many came. A regular file that gives fewer bytes than asked has
// ended, so a small file costs an open, one read and a close.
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
  // A sleeping thread is woken by a system call: the taker, once it ran dry, sleeps until a
  // batch of pieces or a quarter of the queue is ready, and the reader, once the queue is
  // full, until half of it was taken, so that neither is woken for every small file.
  static constexpr size_t kBatch = 64;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Piece> ready;
  std::vector<Piece> spare;  // whole-piece buffers written out, for the reader to fill again
  Piece current;             // the piece handed out last
  int64_t queuedBytes = 0;
  bool stopping = false;
  bool readerDone = false;
  bool readerWaits = false;  // for room in the queue
  bool takerWaits = false;   // for pieces to take
  std::thread reader;

  bool TakerMayGo() const {
    return !ready.empty() &&
           (ready.size() >= kBatch || queuedBytes >= kQueueLimit / 4 || readerDone || readerWaits);
  }

  void Run(const std::vector<BookFile>& files) {
    try {
      for (const BookFile& file : files) {
        if (!ReadFile(file)) break;
      }
    } catch (const std::exception& e) {  // a Refusal, or no memory left
      Piece failed;
      failed.refusal = e.what();
      Push(std::move(failed));
    }
    const std::lock_guard lock(mutex);
    readerDone = true;
    changed.notify_all();
  }

  // False when the run is stopping.
  bool ReadFile(const BookFile& file) {
    if (file.size == 0) return true;
    const int fd = open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) CannotRead(file, errno);
    const Descriptor closer{fd};
    for (int64_t left = file.size; left > 0;) {
      const auto size = static_cast<size_t>(std::min(left, kPieceSize));
      if (!WaitForRoom(static_cast<int64_t>(size))) return false;
      const bool last = static_cast<int64_t>(size) == left;
      Piece piece = Buffer(size + 1);
      const size_t got = ReadUpTo(file, fd, piece.bytes.get(), size + (last ? 1 : 0), size);
      if (got < size)
        throw Refusal(Shown(file.path) + " shrank while it was being packed; nothing was written");
      if (got > size)
        throw Refusal(Shown(file.path) + " grew while it was being packed; nothing was written");
      piece.length = size;
      left -= static_cast<int64_t>(size);
      if (!Push(std::move(piece))) return false;
    }
    return true;
  }

  Piece Buffer(size_t size) {
    {
      const std::lock_guard lock(mutex);
      if (!spare.empty() && spare.back().capacity >= size) {
        Piece reused = std::move(spare.back());
        spare.pop_back();
        return reused;
      }
    }
    Piece fresh;
    fresh.capacity =
        size < static_cast<size_t>(kPieceSize) ? size : static_cast<size_t>(kPieceSize) + 1;
    fresh.bytes = std::make_unique_for_overwrite<unsigned char[]>(fresh.capacity);
    return fresh;
  }

  bool WaitForRoom(int64_t size) {
    std::unique_lock lock(mutex);
    if (!stopping && !ready.empty() && queuedBytes + size > kQueueLimit) {
      readerWaits = true;
      if (takerWaits && TakerMayGo()) changed.notify_all();
      changed.wait(
          lock, [&] { return stopping || ready.empty() || queuedBytes + size <= kQueueLimit / 2; });
      readerWaits = false;
    }
    return !stopping;
  }

  bool Push(Piece piece) {
    const std::lock_guard lock(mutex);
    if (stopping) return false;
    queuedBytes += static_cast<int64_t>(piece.length);
    ready.push_back(std::move(piece));
    if (takerWaits && (TakerMayGo() || !ready.back().refusal.empty())) changed.notify_all();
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

std::span<const unsigned char> FilePrefetch::NextPiece() {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  if (s.current.capacity > static_cast<size_t>(kPieceSize)) s.spare.push_back(std::move(s.current));
  if (!s.TakerMayGo()) {
    s.takerWaits = true;
    s.changed.wait(lock, [&] {
      return s.TakerMayGo() || (!s.ready.empty() && !s.ready.back().refusal.empty());
    });
    s.takerWaits = false;
  }
  s.current = std::move(s.ready.front());
  s.ready.pop_front();
  s.queuedBytes -= static_cast<int64_t>(s.current.length);
  const bool wake = s.readerWaits && (s.ready.empty() || s.queuedBytes <= kQueueLimit / 2);
  lock.unlock();
  if (wake) s.changed.notify_all();
  if (!s.current.refusal.empty()) throw Refusal(s.current.refusal);
  return {s.current.bytes.get(), s.current.length};
}

}  // namespace bookpack
