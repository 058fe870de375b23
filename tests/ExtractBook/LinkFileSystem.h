// A file system for tests that stands in for junctions and symbolic links, which Wine cannot
// make: the real one, except that the paths named as links report the reparse attribute, by
// path, on a held handle and in folder listings.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/FileSystem.h"

namespace quivo_test {

inline std::string LowerPath(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

inline bool IsBelowFolder(const std::string& path, const std::string& folder) {
  return LowerPath(path).rfind(LowerPath(folder) + "\\", 0) == 0;
}

// The real file system, except that the paths named as links report the reparse attribute. A
// real folder stands in for a folder link: removing the link moves that folder out to where its
// "target" lies, untouched, as removing a real link leaves its target. Every call is recorded.
class LinkFileSystem : public TWin32FileSystem {
 public:
  struct Link {
    bool folder;
    std::string target;  // where a removed folder link's stand-in goes
  };
  std::map<std::string, Link> links;  // by lower-case path
  std::map<std::string, int> attributeQueries;
  std::vector<std::string> deleted, attributesSet, removed, created, listed;

  // A file link says it is read-only, to show that its attributes are left alone.
  static DWORD LinkAttributes(bool folder) {
    return FILE_ATTRIBUTE_REPARSE_POINT |
           (folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  }

  void AddLink(const std::string& path, bool folder, const std::string& target = {}) {
    links[LowerPath(path)] = {folder, target};
  }

  DWORD GetAttributes(const std::string& path) override {
    ++attributeQueries[LowerPath(path)];
    const auto link = links.find(LowerPath(path));
    if (link != links.end()) {
      return LinkAttributes(link->second.folder);
    }
    return TWin32FileSystem::GetAttributes(path);
  }
  // A held level is checked on its handle: a link among the chosen paths reports itself there.
  DWORD GetHeldAttributes(HANDLE held, const std::string& path) override {
    ++attributeQueries[LowerPath(path)];
    const auto link = links.find(LowerPath(path));
    if (link != links.end()) return LinkAttributes(link->second.folder);
    return TWin32FileSystem::GetHeldAttributes(held, path);
  }
  bool SetAttributes(const std::string& path, DWORD attributes) override {
    attributesSet.push_back(path);
    return TWin32FileSystem::SetAttributes(path, attributes);
  }
  bool CreateDir(const std::string& path) override {
    created.push_back(path);
    return TWin32FileSystem::CreateDir(path);
  }
  bool CreateSecuredDir(const std::string& path, PSECURITY_DESCRIPTOR security) override {
    created.push_back(path);
    return TWin32FileSystem::CreateSecuredDir(path, security);
  }
  bool RemoveFile(const std::string& path) override {
    deleted.push_back(path);
    return TWin32FileSystem::RemoveFile(path);
  }
  bool RemoveDir(const std::string& path) override {
    removed.push_back(path);
    const auto link = links.find(LowerPath(path));
    if (link != links.end() && link->second.folder) {
      const std::string target = link->second.target;
      links.erase(link);
      return ::MoveFileA(path.c_str(), target.c_str()) != FALSE;
    }
    return TWin32FileSystem::RemoveDir(path);
  }

  class MarkedListing : public TDirectoryListing {
   public:
    MarkedListing(LinkFileSystem& owner, std::unique_ptr<TDirectoryListing> inner,
                  std::string folder)
        : FOwner(owner), FInner(std::move(inner)), FFolder(std::move(folder)) {}
    bool Next(WIN32_FIND_DATAA& data) override {
      if (!FInner->Next(data)) return false;
      FOwner.Mark(FFolder, data);
      return true;
    }

   private:
    LinkFileSystem& FOwner;
    std::unique_ptr<TDirectoryListing> FInner;
    std::string FFolder;
  };

  std::unique_ptr<TDirectoryListing> List(const std::string& pattern,
                                          WIN32_FIND_DATAA& data) override {
    listed.push_back(pattern);
    auto inner = TWin32FileSystem::List(pattern, data);
    if (!inner) return nullptr;
    const std::string folder = ExtractFileDir(pattern);
    Mark(folder, data);
    return std::make_unique<MarkedListing>(*this, std::move(inner), folder);
  }

  void Mark(const std::string& folder, WIN32_FIND_DATAA& data) {
    const auto link = links.find(LowerPath(folder + "\\" + data.cFileName));
    if (link != links.end()) data.dwFileAttributes = LinkAttributes(link->second.folder);
  }

  bool Touched(const std::string& folder) const {
    for (const auto* calls : {&deleted, &attributesSet, &listed, &created}) {
      for (const std::string& path : *calls) {
        if (IsBelowFolder(path, folder)) return true;
      }
    }
    return false;
  }
};

}  // namespace quivo_test
