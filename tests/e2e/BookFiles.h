// The launcher's files as a test handles them: book executables made from the launcher and a
// package, the book folders it extracts into, scratch folders, and a file type whose "open"
// leaves a marker, so that the shell route can be seen without any real viewer.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/MemoryPackage.h"
#include "tests/support/ScratchFolder.h"

namespace e2e {

using book::testing::Bytes;

// The common application data folder, and the folders below it that the launcher uses.
std::string CommonAppDataFolder();
std::string BookRootFolder();
std::string BookFolder(const std::string& bookId);

// A fresh id of 32 lowercase hexadecimal digits, as published books carry.
std::string NewBookId();

bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
// Relative paths ("a\b.txt") of every file and folder below folder, sorted; empty when the
// folder does not exist.
std::vector<std::string> ListTree(const std::string& folder);
// Whatever its attributes; a link in it is removed, not followed.
void RemoveTree(const std::string& folder);
Bytes ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const Bytes& bytes);

using ScratchFolder = testsupport::ScratchFolder;

void PatchInt32(Bytes& file, size_t offset, int32_t value);

// A file type whose "open" command writes the file "<opened file>.opened", registered for the
// current user (and for the machine where the user's classes are not seen); removed again at
// the end.
class MarkerFileType {
 public:
  explicit MarkerFileType(const std::string& extension);
  ~MarkerFileType();
  MarkerFileType(const MarkerFileType&) = delete;
  MarkerFileType& operator=(const MarkerFileType&) = delete;
  static std::string MarkerFor(const std::string& openedFile) { return openedFile + ".opened"; }

 private:
  std::string extension_;
  std::string progId_;
};

}  // namespace e2e
