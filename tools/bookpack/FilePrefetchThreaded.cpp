// A reading thread and a bounded queue. The thread starts after the interrupt watch has
// blocked the watched signals, so it inherits the mask and every signal stays for the main
// thread to collect.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "FilePrefetch.h"
#include "FileStreams.h"
#include "Refusal.h"

namespace bookpack {
namespace {

// Bytes read ahead and not yet taken: enough to keep the reader ahead of the writer, small
// beside the machine's memory.
constexpr int64_t kQueueLimit = int64_t{16} << 20;

struct Slot {
  bool streamed = false;
  std::vector<unsigned char> bytes;
  std::string refusal;  // the reason the file could not be read, when it could not
};

[[noreturn]] void CannotRead(const BookFile& file, int error) {
  throw Refusal("cannot read " + Shown(file.path) + ": " + SystemReason(error));
}

// The file whole, checked to hold the size the scan found, as a streamed file is checked.
// One read asks for a byte more than expected: a regular file that gives fewer bytes than
// asked has ended, so a file of the expected size costs an open, one read and a close.
std::vector<unsigned char> ReadBookFile(const BookFile& file) {
  const int fd = open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) CannotRead(file, errno);
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  const auto size = static_cast<size_t>(file.size);
  std::vector<unsigned char> bytes(size + 1);
  size_t got = 0;
  while (got <= size) {
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) CannotRead(file, errno);
    if (n == 0) break;
    got += static_cast<size_t>(n);
    if (got == size) break;  // a short read: the end of the file
  }
  if (got < size) throw Refusal(Shown(file.path) + " shrank while it was being packed; nothing was written");
  if (got > size) throw Refusal(Shown(file.path) + " grew while it was being packed; nothing was written");
  bytes.resize(size);
  return bytes;
}

}  // namespace

struct FilePrefetch::State {
  // A sleeping thread is woken by a system call: the taker, once it ran dry, sleeps until a
  // batch of files is ready, and the reader, once the queue is full, until half of it was
  // taken, so that neither is woken for every small file.
  static constexpr size_t kBatch = 64;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Slot> ready;
  int64_t queuedBytes = 0;
  bool stopping = false;
  bool readerDone = false;
  bool readerWaits = false;  // for room in the queue
  bool takerWaits = false;   // for files to take
  std::thread reader;

  void Run(const std::vector<BookFile>& files) {
    ReadAll(files);
    const std::lock_guard lock(mutex);
    readerDone = true;
    changed.notify_all();
  }

  void ReadAll(const std::vector<BookFile>& files) {
    for (const BookFile& file : files) {
      Slot slot;
      if (file.size > kSmallFile) {
        slot.streamed = true;
      } else {
        std::unique_lock lock(mutex);
        if (!stopping && !ready.empty() && queuedBytes + file.size > kQueueLimit) {
          readerWaits = true;
          if (takerWaits) changed.notify_all();  // it may be waiting for a fuller batch
          changed.wait(lock, [&] { return stopping || ready.empty() || queuedBytes + file.size <= kQueueLimit / 2; });
          readerWaits = false;
        }
        if (stopping) return;
        lock.unlock();
        try {
          slot.bytes = ReadBookFile(file);
        } catch (const Refusal& e) {
          slot.refusal = e.what();
        }
      }
      const std::lock_guard lock(mutex);
      if (stopping) return;
      queuedBytes += static_cast<int64_t>(slot.bytes.size());
      const bool failed = !slot.refusal.empty();
      ready.push_back(std::move(slot));
      if (takerWaits && ready.size() >= kBatch) changed.notify_all();
      if (failed) return;  // the build stops at this file
    }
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

std::optional<std::vector<unsigned char>> FilePrefetch::Next() {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  if (s.ready.empty()) {
    s.takerWaits = true;
    s.changed.wait(lock, [&] {
      return s.ready.size() >= State::kBatch || ((s.readerDone || s.readerWaits) && !s.ready.empty());
    });
    s.takerWaits = false;
  }
  Slot slot = std::move(s.ready.front());
  s.ready.pop_front();
  s.queuedBytes -= static_cast<int64_t>(slot.bytes.size());
  const bool wake = s.readerWaits && (s.ready.empty() || s.queuedBytes <= kQueueLimit / 2);
  lock.unlock();
  if (wake) s.changed.notify_all();
  if (!slot.refusal.empty()) throw Refusal(slot.refusal);
  if (slot.streamed) return std::nullopt;
  return std::move(slot.bytes);
}

}  // namespace bookpack
