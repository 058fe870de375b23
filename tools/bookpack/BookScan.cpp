// Walks without following symbolic links: a link could pull files from outside the book
// into a package that is then handed out, so links are skipped with a warning.
#include "BookScan.h"

#include <algorithm>

#include "FileStreams.h"
#include "NameRules.h"
#include "Refusal.h"

namespace bookpack {
namespace {

// A path component as package bytes; non-ASCII characters become '?' here so that the name
// can still be shown, and the printable-ASCII check then refuses the file.
std::string ComponentText(const std::filesystem::path& component, bool& printable) {
  std::string out;
  for (auto c : component.native()) {
    const auto code = static_cast<unsigned long>(static_cast<std::make_unsigned_t<decltype(c)>>(c));
    if (code < 0x20 || code > 0x7E) printable = false;
    out.push_back(code <= 0x7E ? static_cast<char>(code) : '?');
  }
  return out;
}

Finding Problem(std::string subject, std::string message) {
  return {Severity::Error, std::move(subject), std::move(message)};
}

}  // namespace

BookScan ScanBookFolder(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    throw Refusal(Shown(folder) + ": no such book folder");
  }
  BookScan scan;
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, error);
  if (error) throw Refusal("cannot read the book folder " + Shown(folder) + ": " + error.message());
  for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
    if (error) throw Refusal("cannot read the book folder " + Shown(folder) + ": " + error.message());
    const fs::path relative = it->path().lexically_relative(folder);
    std::string name;
    bool printable = true;
    bool backslash = false;
    for (const fs::path& component : relative) {
      const std::string text = ComponentText(component, printable);
      backslash = backslash || text.find('\\') != std::string::npos;
      name += (name.empty() ? "" : "\\") + text;
    }
    const fs::file_status status = it->symlink_status(error);
    if (fs::is_symlink(status)) {
      scan.findings.push_back({Severity::Warning, name, "is a symbolic link and is left out"});
      continue;
    }
    if (fs::is_directory(status)) continue;
    if (!fs::is_regular_file(status)) {
      scan.findings.push_back({Severity::Warning, name, "is not a regular file and is left out"});
      continue;
    }
    if (!printable) {
      scan.findings.push_back(Problem(name, "has a name that is not printable ASCII (shown with '?')"));
    }
    if (backslash) {
      scan.findings.push_back(Problem(name, "has a \"\\\" inside a file or folder name, which "
                                            "Windows would read as a folder separator"));
    }
    const auto size = static_cast<int64_t>(it->file_size(error));
    if (error) throw Refusal("cannot read " + Shown(it->path()) + ": " + error.message());
    if (size == 0) {
      scan.findings.push_back(Problem(name, "is empty, and a package cannot carry an empty file"));
    }
    scan.files.push_back({name, it->path(), size});
  }
  std::sort(scan.files.begin(), scan.files.end(),
            [](const BookFile& a, const BookFile& b) { return a.name < b.name; });
  return scan;
}

}  // namespace bookpack
