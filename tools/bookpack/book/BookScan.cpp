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

}  // namespace

BookScan ScanBookFolder(const fs::path& folder, const Exclusions& exclusions) {
  std::error_code error;
  const fs::file_status rootStatus = fs::status(folder, error);
  if (error && error != std::errc::no_such_file_or_directory)
    CannotRead("read the book folder", folder, error);
  if (!fs::is_directory(rootStatus)) throw Refusal(Shown(folder) + ": no such book folder");
  BookScan scan;
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, error);
  if (error) CannotRead("list the book folder", folder, error);
  const fs::recursive_directory_iterator end;
  // The names of the folders being walked, one per depth, so that each entry's name is its
  // folder's name and its own: splitting every path again would cost more than the walk.
  std::vector<Folder> folders{
      {0, folder.has_filename() ? folder : folder.parent_path(), "", "", false}};
  unsigned folderSerial = 0;
  SizeLookup sizes;
  // Where each file's finding goes among the others once its size is known, so that the
  // findings keep the walk's order.
  std::vector<size_t> findingsBefore;
  while (it != end) {
    const fs::path& path = it->path();
    const size_t depth = static_cast<size_t>(it.depth());
    const std::string text = Utf8(path.filename());
    const bool backslash = folders.at(depth).backslash || text.find('\\') != std::string::npos;
    const std::string name = folders[depth].name + text;  // "\"-separated, as in the package
    const std::string slashed =
        folders[depth].slashed + text;  // "/"-separated, for the exclusion patterns
    // The entry's kind as the folder listing gave it (no system call where the file system
    // reports it); a link is judged as itself, never by what it points to.
    const bool link = it->is_symlink(error);
    if (error) CannotRead("read", path, error);
    const bool folderHere = !link && it->is_directory(error);
    if (error) CannotRead("read", path, error);
    bool entering = folderHere;
    if (folderHere) {
      folders.resize(depth + 1);
      folders.push_back({++folderSerial, path, name + "\\", slashed + "/", backslash});
    }
    if (const auto reason = exclusions.ReasonToLeaveOut(slashed)) {
      scan.leftOut.push_back({folderHere ? name + "\\" : name, *reason});
      if (folderHere) it.disable_recursion_pending();
      entering = false;
    } else if (link) {
      scan.findings.push_back({Severity::Warning, name, "is a symbolic link and is left out"});
    } else if (folderHere) {
      // entered by the increment below, which reports a folder that cannot be listed
    } else if (!it->is_regular_file(error) || error) {
      if (error) CannotRead("read", path, error);
      scan.findings.push_back({Severity::Warning, name, "is not a regular file and is left out"});
    } else {
      if (backslash) {
        scan.findings.push_back(Error(name,
                                      "has a \"\\\" inside a file or folder name, which "
                                      "Windows would read as a folder separator"));
      }
      // Its size from one look at the file; whether the tool may read it shows when it is
      // packed, and a file it may not read then fails the build, whose unfinished output is
      // removed: opening every file twice made a book of many small files pack at half the
      // speed of an archiver.
      sizes.Ask(*it, folders[depth]);
      findingsBefore.push_back(scan.findings.size());
      scan.files.push_back({name, path, 0});
    }
    it.increment(error);
    // The iterator turns into the end on an error; checked before the loop's test so that a
    // folder that cannot be listed fails the build instead of ending the walk early.
    if (error) CannotRead("list the folder", folders.at(entering ? depth + 1 : depth).path, error);
  }
  sizes.Fill(scan.files);
  // A package cannot carry an empty file: it is left out, and a page that names it gets the
  // missing-file finding. (An empty main file is refused by the build.)
  size_t inserted = 0;
  for (size_t i = 0; i < scan.files.size(); ++i) {
    if (scan.files[i].size != 0) continue;
    scan.findings.insert(
        scan.findings.begin() + static_cast<ptrdiff_t>(findingsBefore[i] + inserted++),
        Finding{Severity::Warning, scan.files[i].name,
                "is empty, and a package cannot carry an empty file: it is left out",
                Impact::Degrades, "empty-file"});
    scan.emptyFiles.push_back(scan.files[i].name);
  }
  std::erase_if(scan.files, [](const BookFile& f) { return f.size == 0; });
  std::sort(scan.files.begin(), scan.files.end(),
            [](const BookFile& a, const BookFile& b) { return a.name < b.name; });
  std::sort(scan.leftOut.begin(), scan.leftOut.end(),
            [](const LeftOut& a, const LeftOut& b) { return a.name < b.name; });
  return scan;
}

}  // namespace bookpack
