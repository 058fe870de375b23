// Walks without following symbolic links: a link could pull files from outside the book
// into a package that is then handed out, so links are skipped with a warning.
#include "tools/bookpack/BookScan.h"

#include <algorithm>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tools/bookpack/FileStreams.h"
#include "tools/bookpack/Refusal.h"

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

Finding Problem(std::string subject, std::string message) {
  return {Severity::Error, std::move(subject), std::move(message)};
}

[[noreturn]] void CannotRead(const std::string& what, const fs::path& path,
                             const std::error_code& error) {
  throw Refusal("cannot " + what + " " + Shown(path) + ": " + error.message() +
                "; nothing was written");
}

// A file's size asked of the folder it is in, which stays open while its files follow each
// other: asked by the whole path, the kernel would walk every folder on the way again for
// each file, the larger part of the walk's cost on a book of many small files.
class SizeLookup {
 public:
  SizeLookup() = default;
  SizeLookup(const SizeLookup&) = delete;
  SizeLookup& operator=(const SizeLookup&) = delete;
#ifdef _WIN32
  int64_t Size(const fs::directory_entry& entry, const Folder&, std::error_code& error) {
    return static_cast<int64_t>(entry.file_size(error));
  }
#else
  ~SizeLookup() { Close(); }

  int64_t Size(const fs::directory_entry& entry, const Folder& within, std::error_code& error) {
    if (folder_ < 0 || serial_ != within.serial) {
      Close();
      serial_ = within.serial;
      folder_ = open(within.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    struct stat info {};
    if (folder_ >= 0 && fstatat(folder_, entry.path().filename().c_str(), &info, 0) == 0 &&
        S_ISREG(info.st_mode)) {
      error.clear();
      return static_cast<int64_t>(info.st_size);
    }
    // Anything unusual is asked again the usual way, whose error names the file.
    return static_cast<int64_t>(entry.file_size(error));
  }

 private:
  void Close() {
    if (folder_ >= 0) close(folder_);
    folder_ = -1;
  }

  int folder_ = -1;
  unsigned serial_ = 0;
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
        scan.findings.push_back(Problem(name,
                                        "has a \"\\\" inside a file or folder name, which "
                                        "Windows would read as a folder separator"));
      }
      // Its size from one look at the file; whether the tool may read it shows when it is
      // packed, and a file it may not read then fails the build, whose unfinished output is
      // removed: opening every file twice made a book of many small files pack at half the
      // speed of an archiver.
      const int64_t size = sizes.Size(*it, folders[depth], error);
      if (error) CannotRead("read", path, error);
      if (size == 0) {
        scan.findings.push_back(
            Problem(name, "is empty, and a package cannot carry an empty file"));
      }
      scan.files.push_back({name, path, size});
    }
    it.increment(error);
    // The iterator turns into the end on an error; checked before the loop's test so that a
    // folder that cannot be listed fails the build instead of ending the walk early.
    if (error) CannotRead("list the folder", folders.at(entering ? depth + 1 : depth).path, error);
  }
  std::sort(scan.files.begin(), scan.files.end(),
            [](const BookFile& a, const BookFile& b) { return a.name < b.name; });
  std::sort(scan.leftOut.begin(), scan.leftOut.end(),
            [](const LeftOut& a, const LeftOut& b) { return a.name < b.name; });
  return scan;
}

}  // namespace bookpack
