// Walks without following symbolic links: a link could pull files from outside the book
// into a package that is then handed out, so links are skipped with a warning.
#include "tools/bookpack/book/BookScan.h"

#include <algorithm>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "tools/bookpack/io/OpenNode.h"
#endif

#include "tools/bookpack/io/FileStreams.h"
#include "tools/bookpack/io/Refusal.h"
#include "tools/bookpack/io/TextConversion.h"

namespace bookpack {
namespace {

namespace fs = std::filesystem;

std::string Utf8(const fs::path& path) { return Shown(path); }

struct Folder {
  unsigned serial;  // tells apart the folders met at one depth
  fs::path path;
  std::string name;     // "\"-separated and ending with one, empty for the book folder
  std::string slashed;  // the same with "/"
  bool backslash;       // whether a name on the way holds a "\"
};

[[noreturn]] void CannotRead(const std::string& what, const fs::path& path,
                             const std::error_code& error) {
  throw Refusal("cannot " + what + " " + Shown(path) + ": " + error.message() +
                "; nothing was written");
}

// The files' sizes, asked while the walk goes on. On Linux a second thread asks them, each of
// the folder it is in, which stays open while its files follow each other: a stat call per file
// is the larger part of the walk's cost on a book of many small files, and the walk's own work
// (listing folders, building names, the exclusion patterns) then runs beside it instead of
// before it. Asked by the whole path, the kernel would also walk every folder on the way again.
// Anything unusual is asked again the usual way after the walk, whose error names the file.
class SizeLookup {
 public:
  SizeLookup(const SizeLookup&) = delete;
  SizeLookup& operator=(const SizeLookup&) = delete;
#ifdef _WIN32
  SizeLookup() = default;
  // The folder listing already holds the size: no system call.
  void Ask(const fs::directory_entry& entry, const Folder&) {
    std::error_code error;
    sizes_.push_back(static_cast<int64_t>(entry.file_size(error)));
    if (error) CannotRead("read", entry.path(), error);
  }
  void Fill(std::vector<BookFile>& files) {
    for (size_t i = 0; i < files.size(); ++i) files[i].size = sizes_[i];
  }

 private:
  std::vector<int64_t> sizes_;
#else
  SizeLookup() : worker_([this] { Work(); }) {}
  ~SizeLookup() {  // after a failed walk: what is still asked is dropped
    {
      const std::lock_guard lock(mutex_);
      chunks_.clear();
      done_ = true;
    }
    changed_.notify_one();
    if (worker_.joinable()) worker_.join();
  }

  void Ask(const fs::directory_entry& entry, const Folder& within) {
    Request request{{}, entry.path().filename().native()};
    if (within.serial != lastSerial_) request.folder = within.path.native();
    lastSerial_ = within.serial;
    pending_.push_back(std::move(request));
    if (pending_.size() == kChunk) Hand(false);
  }

  // Gives each file its size; files are the ones asked about, in the order asked. Throws when
  // a file cannot be looked at.
  void Fill(std::vector<BookFile>& files) {
    Hand(true);
    worker_.join();
    if (failure_) std::rethrow_exception(failure_);
    for (size_t i = 0; i < files.size(); ++i) {
      files[i].size = sizes_.at(i);
      if (files[i].size >= 0) continue;
      std::error_code error;
      files[i].size = static_cast<int64_t>(fs::file_size(files[i].path, error));
      if (error) CannotRead("read", files[i].path, error);
    }
  }

 private:
  // Requests go to the thread in chunks: a hand-over per file would cost more in waking the
  // thread than the call it saves.
  static constexpr size_t kChunk = 256;

  struct Request {
    std::string folder;  // set when the folder differs from the request before
    std::string file;
  };

  void Hand(bool last) {
    {
      const std::lock_guard lock(mutex_);
      if (!pending_.empty()) chunks_.push_back(std::move(pending_));
      if (last) done_ = true;
    }
    pending_.clear();
    changed_.notify_one();
  }

  void Work() {
    try {
      Answer();
    } catch (...) {  // no memory left: the walk's side raises it again
      failure_ = std::current_exception();
    }
  }

  void Answer() {
    OpenNode folder;
    for (;;) {
      std::vector<Request> chunk;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !chunks_.empty() || done_; });
        if (chunks_.empty()) break;
        chunk = std::move(chunks_.front());
        chunks_.pop_front();
      }
      for (const Request& request : chunk) {
        if (!request.folder.empty()) {
          folder = OpenNode(open(request.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        }
        struct stat info {};
        const bool regular = folder.Valid() &&
                             fstatat(Fd(folder), request.file.c_str(), &info, 0) == 0 &&
                             S_ISREG(info.st_mode);
        sizes_.push_back(regular ? static_cast<int64_t>(info.st_size) : -1);
      }
    }
  }

  // The walk's side.
  std::vector<Request> pending_;
  std::optional<unsigned> lastSerial_;  // the folder of the request before
  // Between the two.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<Request> > chunks_;
  bool done_ = false;
  // The thread's side, read by the walk only after the join.
  std::vector<int64_t> sizes_;
  std::exception_ptr failure_;
  std::thread worker_;
#endif
};

// What the walk does with an entry of the book folder.
enum class EntryKind { LeftOut, LeftOutFolder, Link, Folder, NotRegular, File };

// The entry's kind as the folder listing gave it (no system call where the file system
// reports it); a link is judged as itself, never by what it points to. Whether a file is a
// regular one is asked last, and not for what the patterns leave out, since it may take a
// look at the file.
EntryKind Classify(const fs::directory_entry& entry, bool leftOut) {
  std::error_code error;
  const bool link = entry.is_symlink(error);
  if (error) CannotRead("read", entry.path(), error);
  const bool folder = !link && entry.is_directory(error);
  if (error) CannotRead("read", entry.path(), error);
  if (leftOut) return folder ? EntryKind::LeftOutFolder : EntryKind::LeftOut;
  if (link) return EntryKind::Link;
  if (folder) return EntryKind::Folder;
  if (!entry.is_regular_file(error) || error) {
    if (error) CannotRead("read", entry.path(), error);
    return EntryKind::NotRegular;
  }
  return EntryKind::File;
}

// One walk of a book folder into a scan.
class BookWalk {
 public:
  BookWalk(const fs::path& folder, const Exclusions& exclusions,
           const std::function<bool()>& shouldStop)
      : exclusions_(exclusions),
        shouldStop_(shouldStop),
        folders_{{0, folder.has_filename() ? folder : folder.parent_path(), "", "", false}} {}

  BookScan Walk(const fs::path& folder) && {
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, error);
    if (error) CannotRead("list the book folder", folder, error);
    const fs::recursive_directory_iterator end;
    while (it != end) {
      AskWhetherToStop();
      const size_t depth = static_cast<size_t>(it.depth());
      const bool entering = Visit(it, depth);
      it.increment(error);
      // The iterator turns into the end on an error; checked before the loop's test so that a
      // folder that cannot be listed fails the build instead of ending the walk early.
      if (error) {
        CannotRead("list the folder", folders_.at(entering ? depth + 1 : depth).path, error);
      }
    }
    sizes_.Fill(scan_.files);
    LeaveOutEmptyFiles();
    std::sort(scan_.files.begin(), scan_.files.end(),
              [](const BookFile& a, const BookFile& b) { return a.name < b.name; });
    std::sort(scan_.leftOut.begin(), scan_.leftOut.end(),
              [](const LeftOut& a, const LeftOut& b) { return a.name < b.name; });
    return std::move(scan_);
  }

 private:
  // Once every few hundred entries: often enough to answer at once, rarely enough that the
  // question's cost never shows.
  void AskWhetherToStop() {
    constexpr unsigned kEntriesPerQuestion = 256;
    if (shouldStop_ && ++entriesSinceQuestion_ == kEntriesPerQuestion) {
      entriesSinceQuestion_ = 0;
      if (shouldStop_()) throw Interrupted();
    }
  }

  // Records the entry the iterator is at; true when the walk goes into it.
  bool Visit(fs::recursive_directory_iterator& it, size_t depth) {
    const fs::path& path = it->path();
    const std::string text = Utf8(path.filename());
    const Folder& within = folders_.at(depth);
    const bool backslash = within.backslash || text.find('\\') != std::string::npos;
    const std::string name = within.name + text;        // "\"-separated, as in the package
    const std::string slashed = within.slashed + text;  // "/"-separated, for the patterns
    const auto reason = exclusions_.ReasonToLeaveOut(slashed);
    const EntryKind kind = Classify(*it, reason.has_value());
    if (kind == EntryKind::Folder || kind == EntryKind::LeftOutFolder) {
      folders_.resize(depth + 1);
      folders_.push_back({++folderSerial_, path, name + "\\", slashed + "/", backslash});
    }
    switch (kind) {
      case EntryKind::LeftOutFolder:
        scan_.leftOut.push_back({name + "\\", *reason});
        it.disable_recursion_pending();
        return false;
      case EntryKind::LeftOut:
        scan_.leftOut.push_back({name, *reason});
        return false;
      case EntryKind::Link:
        scan_.findings.push_back({Severity::Warning, name, "is a symbolic link and is left out"});
        return false;
      case EntryKind::Folder:  // entered by the increment, which reports one that cannot be listed
        return true;
      case EntryKind::NotRegular:
        scan_.findings.push_back(
            {Severity::Warning, name, "is not a regular file and is left out"});
        return false;
      case EntryKind::File:
        AddFile(*it, name, backslash, depth);
        return false;
    }
    return false;
  }

  void AddFile(const fs::directory_entry& entry, const std::string& name, bool backslash,
               size_t depth) {
    if (backslash) {
      scan_.findings.push_back(Error(name,
                                     "has a \"\\\" inside a file or folder name, which "
                                     "Windows would read as a folder separator"));
    }
    // Its size from one look at the file; whether the tool may read it shows when it is
    // packed, and a file it may not read then fails the build, whose unfinished output is
    // removed: opening every file twice made a book of many small files pack at half the
    // speed of an archiver.
    sizes_.Ask(entry, folders_[depth]);
    findingsBefore_.push_back(scan_.findings.size());
    scan_.files.push_back({name, entry.path(), 0});
  }

  // A package cannot carry an empty file: it is left out, and a page that names it gets the
  // missing-file finding. (An empty main file is refused by the build.)
  void LeaveOutEmptyFiles() {
    size_t inserted = 0;
    for (size_t i = 0; i < scan_.files.size(); ++i) {
      if (scan_.files[i].size != 0) continue;
      scan_.findings.insert(
          scan_.findings.begin() + static_cast<ptrdiff_t>(findingsBefore_[i] + inserted++),
          Finding{Severity::Warning, scan_.files[i].name,
                  "is empty, and a package cannot carry an empty file: it is left out",
                  Impact::Degrades, "empty-file"});
      scan_.emptyFiles.push_back(scan_.files[i].name);
    }
    std::erase_if(scan_.files, [](const BookFile& f) { return f.size == 0; });
  }

  const Exclusions& exclusions_;
  const std::function<bool()>& shouldStop_;
  unsigned entriesSinceQuestion_ = 0;
  BookScan scan_;
  // The names of the folders being walked, one per depth, so that each entry's name is its
  // folder's name and its own: splitting every path again would cost more than the walk.
  std::vector<Folder> folders_;
  unsigned folderSerial_ = 0;
  SizeLookup sizes_;
  // Where each file's finding goes among the others once its size is known, so that the
  // findings keep the walk's order.
  std::vector<size_t> findingsBefore_;
};

}  // namespace

BookScan ScanBookFolder(const fs::path& folder, const Exclusions& exclusions,
                        const std::function<bool()>& shouldStop) {
  std::error_code error;
  const fs::file_status rootStatus = fs::status(folder, error);
  if (error && error != std::errc::no_such_file_or_directory)
    CannotRead("read the book folder", folder, error);
  if (!fs::is_directory(rootStatus)) throw Refusal(Shown(folder) + ": no such book folder");
  return BookWalk(folder, exclusions, shouldStop).Walk(folder);
}

}  // namespace bookpack
