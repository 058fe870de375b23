// Writes files below one target folder without ever leaving it. The folder is opened once, and
// every later step (making a folder, creating a file, taking both away again after a failure)
// is relative to that open folder and to the open folders below it, never follows a link and
// never opens anything but a regular file for writing; so a folder or link swapped in at any
// level of the path after the start cannot move a write or a removal elsewhere.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "tools/bookpack/io/OpenNode.h"

namespace bookpack {

// What one file system object is, wherever it is named: the volume and its number there.
struct NodeId {
  uint64_t volume = 0;
  uint64_t file = 0;
  bool operator==(const NodeId&) const = default;
};

// A file being written below the target folder.
class ContainedFile {
 public:
  ContainedFile(OpenNode file, std::string shown)
      : file_(std::move(file)), shown_(std::move(shown)) {}
  void Write(std::span<const unsigned char> bytes);

 private:
  OpenNode file_;
  std::string shown_;
};

// How deep below the target a name may reach: far beyond what the launcher can write within
// Windows' path length, and shallow enough that walking it again for every step stays cheap.
inline constexpr size_t kMaxExtractDepth = 512;

// The steps each platform provides; `shown` names the object in a refusal.
namespace contained {

struct Step {
  OpenNode node;
  NodeId id;
  bool made = false;
  std::filesystem::path name;  // as the system was given it, to find the object again
};

// Opens an existing folder by its path (which may go through links: it is the user's own).
Step OpenFolderPath(const std::filesystem::path& path, const std::string& shown);
bool IsEmptyFolder(const OpenNode& folder, const std::string& shown);
// Enters the folder `name` in `parent`, making it when missing; refuses a link or a non-folder.
Step EnterFolder(const OpenNode& parent, const std::string& name, const std::string& shown);
// The same for a folder of the target's own path, named as the user's system names it.
Step EnterFolder(const OpenNode& parent, const std::filesystem::path& name,
                 const std::string& shown);
// Creates the file `name` in `parent`, or empties the regular file there; refuses a link, a
// folder, a pipe or a device without opening it for writing.
Step MakeFile(const OpenNode& parent, const std::string& name, const std::string& shown);
// Opens the folder `name` in `parent` only if it is still the one `id` names.
bool ReopenFolder(const OpenNode& parent, const std::filesystem::path& name, NodeId id,
                  OpenNode& out);
// Removes `name` from `parent` only if it is still the object `id` names.
bool RemoveIfSame(const OpenNode& parent, const std::filesystem::path& name, NodeId id,
                  bool folder);
void WriteAll(const OpenNode& file, std::span<const unsigned char> bytes, const std::string& shown);

}  // namespace contained

class TargetFolder {
 public:
  // Opens `root`, making it and its missing parent folders first. An existing folder that holds
  // anything is refused unless `force`. Throws Refusal.
  TargetFolder(const std::filesystem::path& root, bool force);
  // Unless Keep() was called, takes away every folder and file this run made (what it replaced
  // under --force stays replaced), and only what is still the very object it made.
  ~TargetFolder();
  TargetFolder(const TargetFolder&) = delete;
  TargetFolder& operator=(const TargetFolder&) = delete;

  // components: the path below the target, one folder or file name each, none of them "." or
  // "..", at most kMaxExtractDepth. Makes missing folders and creates or replaces the file.
  ContainedFile Create(const std::vector<std::string>& components);
  void Keep() { keep_ = true; }

 private:
  static constexpr size_t kNoParent = SIZE_MAX;
  // Every folder and file this run went through or made, by its parent's index here.
  struct Node {
    size_t parent;
    std::filesystem::path name;
    NodeId id;
    bool folder;
    bool made;
  };
  size_t Record(size_t parent, contained::Step& step, bool folder);
  void TakeAway(size_t index) noexcept;

  std::vector<Node> nodes_;
  // The two folders held open for the whole run: the deepest existing one on the target's path
  // (nodes_[0], where the folders made for the target start) and the target itself.
  OpenNode base_;
  OpenNode root_;
  size_t rootIndex_ = 0;
  std::string rootShown_;
  bool keep_ = false;
};

}  // namespace bookpack
