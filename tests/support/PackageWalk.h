// Reads a whole package the way the launcher does, collecting each entry's name and bytes;
// shared by the format tests and the fuzzer's checks.
#pragma once

#include <string>
#include <vector>

#include "PackageReader.h"

namespace book::testing {

struct WalkedEntry {
  std::string name;
  std::vector<unsigned char> data;
};

struct Walk {
  enum Outcome { NoPackage, BadHeader, BadTable, BadEntry, CutShort, Complete } outcome = NoPackage;
  BookHeaderFields header;
  std::vector<WalkedEntry> entries;
};

inline Walk WalkPackage(PackageSource& source) {
  Walk walk;
  PackageReader reader(source);
  if (!reader.FindTrailer()) return walk;
  switch (reader.ReadHeader()) {
    case ReadStatus::Refused: walk.outcome = Walk::BadHeader; return walk;
    case ReadStatus::CutShort: walk.outcome = Walk::CutShort; return walk;
    case ReadStatus::Ok: break;
  }
  walk.header = reader.Header();
  if (reader.ReadTableCount() != ReadStatus::Ok) {
    walk.outcome = Walk::BadTable;
    return walk;
  }
  for (int32_t i = 0; i < reader.Header().EntryCount; ++i) {
    EntryHead head;
    const ReadStatus status = reader.ReadEntryHead(head);
    if (status != ReadStatus::Ok) {
      walk.outcome = status == ReadStatus::CutShort ? Walk::CutShort : Walk::BadEntry;
      return walk;
    }
    if (head.DataLength > source.Size() - head.DataOffset) {
      walk.outcome = Walk::CutShort;
      return walk;
    }
    WalkedEntry entry{head.Name, std::vector<unsigned char>(static_cast<size_t>(head.DataLength))};
    if (source.ReadAt(head.DataOffset, entry.data.data(), entry.data.size()) != entry.data.size()) {
      walk.outcome = Walk::CutShort;
      return walk;
    }
    walk.entries.push_back(std::move(entry));
  }
  walk.outcome = Walk::Complete;
  return walk;
}

}  // namespace book::testing
