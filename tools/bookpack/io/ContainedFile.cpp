// The walk below the target folder and the undo, on each platform's steps: every folder on a
// path is reached again from the held target, one name at a time, and the undo checks at each
// level that it is still in the folder the run went through.
#include "tools/bookpack/io/ContainedFile.h"

#include <iostream>

#include "tools/bookpack/io/FileStreams.h"
#include "tools/bookpack/io/Refusal.h"
#include "tools/bookpack/io/TerminalText.h"
#include "tools/bookpack/io/TextConversion.h"

namespace bookpack {

namespace fs = std::filesystem;

namespace {

std::string Joined(const std::string& shown, const std::string& name) {
  return shown + static_cast<char>(fs::path::preferred_separator) + name;
}

fs::path Absolute(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  return (error ? path : absolute).lexically_normal();
}

// A component is handed to the system as one name relative to an open folder: ".." or a
// separator in it would be resolved as a path and could lead out of the target, and an absolute
// one would not be relative at all. The callers split names already; this holds whatever they do.
void RefuseUnlessPlainNames(const std::vector<std::string>& components,
                            const std::string& rootShown) {
  if (components.empty()) throw Refusal("refused to write below " + rootShown + ": no name given");
  for (const std::string& component : components) {
    if (component.empty() || component == "." || component == ".." ||
        component.find_first_of("/\\") != std::string::npos) {
      throw Refusal("refused to write below " + rootShown + ": \"" + component +
                    "\" is not the name of one file or folder in it");
    }
  }
}

}  // namespace

// The target and the folders missing above it are made one at a time below the deepest folder
// that exists, held open from then on, so that the undo finds them through it.
TargetFolder::TargetFolder(const fs::path& root, bool force) : rootShown_(Shown(root)) {
  std::error_code error;
  fs::path existing = fs::exists(fs::symlink_status(root, error)) ? root : Absolute(root);
  if (!existing.has_filename() && existing.has_relative_path()) existing = existing.parent_path();
  std::vector<fs::path> missing;
  while (!fs::exists(fs::symlink_status(existing, error)) && existing.has_relative_path()) {
    missing.push_back(existing.filename());
    existing = existing.parent_path();
  }
  if (missing.empty() && !fs::is_directory(existing, error)) {
    throw Refusal(rootShown_ + " is not a folder");
  }
  contained::Step base =
      contained::OpenFolderPath(existing, missing.empty() ? rootShown_ : Shown(existing));
  base_ = std::move(base.node);
  nodes_.push_back({kNoParent, {}, base.id, true, false});
  const OpenNode* parent = &base_;
  OpenNode walked;
  std::string shown = Shown(existing);
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    shown = Joined(shown, Shown(*it));
    contained::Step step = contained::EnterFolder(*parent, *it, shown);
    rootIndex_ = Record(nodes_.size() - 1, step, true);
    walked = std::move(step.node);
    parent = &walked;
  }
  if (missing.empty()) {
    // The target existed: it is the base itself, and emptiness is judged on what was opened.
    if (!force && !contained::IsEmptyFolder(base_, rootShown_)) {
      throw Refusal(rootShown_ + " is not empty; give --force to write into it anyway");
    }
    return;
  }
  root_ = std::move(walked);
}

TargetFolder::~TargetFolder() {
  if (keep_) return;
  size_t left = 0;
  for (size_t i = nodes_.size(); i-- > 0;) {
    if (i == rootIndex_ && rootIndex_ != 0) root_ = OpenNode();  // Windows removes no open folder
    if (!nodes_[i].made) continue;
    TakeAway(i);
    if (nodes_[i].made) ++left;
  }
  if (left > 0) {
    std::cerr << "bookpack: " << left << " of the files and folders made in "
              << ForTerminal(rootShown_)
              << " were moved or replaced during the run and were left where they are\n";
  }
}

size_t TargetFolder::Record(size_t parent, contained::Step& step, bool folder) {
  nodes_.push_back({parent, std::move(step.name), step.id, folder, step.made});
  return nodes_.size() - 1;
}

// Walks from the held folder nearest to the node down to its parent, checking each folder's
// identity, and removes the node if it is still what was made; clears `made` once it is gone.
void TargetFolder::TakeAway(size_t index) noexcept {
  std::vector<size_t> chain;  // the folders between the held one and the node, nearest first
  size_t top = nodes_[index].parent;
  while (top != 0 && (top != rootIndex_ || !root_.Valid())) {
    chain.push_back(top);
    top = nodes_[top].parent;
  }
  const OpenNode& held = top == 0 ? base_ : root_;
  const OpenNode* folder = &held;
  OpenNode walked;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    OpenNode next;
    if (!contained::ReopenFolder(*folder, nodes_[*it].name, nodes_[*it].id, next)) return;
    walked = std::move(next);
    folder = &walked;
  }
  if (contained::RemoveIfSame(*folder, nodes_[index].name, nodes_[index].id,
                              nodes_[index].folder)) {
    nodes_[index].made = false;
  }
}

ContainedFile TargetFolder::Create(const std::vector<std::string>& components) {
  RefuseUnlessPlainNames(components, rootShown_);
  const OpenNode& held = rootIndex_ == 0 ? base_ : root_;
  const OpenNode* folder = &held;
  OpenNode walked;
  size_t parent = rootIndex_;
  std::string shown = rootShown_;
  for (size_t i = 0; i + 1 < components.size(); ++i) {
    shown = Joined(shown, components[i]);
    contained::Step step = contained::EnterFolder(*folder, components[i], shown);
    parent = Record(parent, step, true);
    walked = std::move(step.node);
    folder = &walked;
  }
  shown = Joined(shown, components.back());
  contained::Step file = contained::MakeFile(*folder, components.back(), shown);
  if (file.made) Record(parent, file, false);
  return ContainedFile(std::move(file.node), shown);
}

void ContainedFile::Write(std::span<const unsigned char> bytes) {
  contained::WriteAll(file_, bytes, shown_);
}

}  // namespace bookpack
