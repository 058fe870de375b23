// The launcher's files as a test handles them: book executables made from the launcher and a
// package, the book folders it extracts into, scratch folders, and a file type whose "open"
// leaves a marker, so that the shell route can be seen without any real viewer.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MemoryPackage.h"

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
void RemoveTree(const std::string& folder);
Bytes ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const Bytes& bytes);

// A folder of its own under the temporary folder, removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Byte positions inside a built book executable, for damaging a package on purpose.
namespace offsets {
size_t HeaderSizeField(const Bytes& file);
size_t HeaderEntryCount(const Bytes& file);
// The entry table's TableCount word: the table starts right after the launcher's bytes.
size_t TableCount(const book::testing::TestBook& book);
// The DataLength word of entry `index` (from 0) as the book lays its entries out.
size_t EntryDataLength(const book::testing::TestBook& book, size_t index);
}  // namespace offsets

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
