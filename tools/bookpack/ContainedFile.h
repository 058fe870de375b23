// Creates a file below a root folder without ever leaving it: each folder on the way is
// entered only if it is a real folder (a symbolic link or other reparse point planted there
// is refused), and the file itself is never opened through a link.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace bookpack {

class ContainedFile {
 public:
  // components: the path below root, one folder or file name each, none of them "." or "..".
  // Creates missing folders and creates or replaces the file; throws Refusal on failure.
  // Every folder and file that did not exist before is added to `created`, so that a
  // failed extraction can take away what it made.
  ContainedFile(const std::filesystem::path& root, const std::vector<std::string>& components,
                std::vector<std::filesystem::path>& created);
  ~ContainedFile();
  ContainedFile(const ContainedFile&) = delete;
  ContainedFile& operator=(const ContainedFile&) = delete;

  void Write(std::span<const unsigned char> bytes);

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
  std::string shown_;
};

}  // namespace bookpack
