// An output file that appears only when complete: it is written under a temporary name
// beside its final place and renamed into place by Commit. Until then the destructor
// removes it, so a refused, failed or interrupted run leaves nothing behind.
#pragma once

#include <filesystem>
#include <fstream>

namespace bookpack {

class PendingOutput {
 public:
  explicit PendingOutput(std::filesystem::path finalPath);
  ~PendingOutput();
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;

  std::ofstream& Stream() { return stream_; }
  const std::filesystem::path& FinalPath() const { return finalPath_; }
  // Flushes, closes and renames the file into place, replacing an older file there.
  void Commit();

 private:
  std::filesystem::path finalPath_;
  std::filesystem::path tempPath_;
  std::ofstream stream_;
  bool committed_ = false;
};

}  // namespace bookpack
