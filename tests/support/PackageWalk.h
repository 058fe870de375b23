// Reads a whole package the way the launcher does, collecting each entry's name and bytes;
// shared by the format tests and the fuzzer's checks.
#pragma once

#include <string>
#include <vector>

#include "BookFormat/PackageReader.h"

namespace book::testing {

// Steps a TPackageReader through trailer, header, table count and entries in that order and stops
// at the first failure. WalkPackage takes the entry data straight from the source, at the offset
// the reader reports. The Walk it returns names the outcome and keeps the entries completed before
// it.
struct WalkedEntry {
  std::string name;
  std::vector<unsigned char> data;
};

struct Walk {
  enum Outcome { NoPackage, BadHeader, BadTable, BadEntry, CutShort, Complete } outcome = NoPackage;
  TBookHeaderFields header;
  std::vector<WalkedEntry> entries;
};

inline Walk WalkPackage(TPackageSource& source) {
  Walk walk;
  TPackageReader reader(source);
  if (!reader.FindTrailer()) return walk;
  switch (reader.ReadHeader()) {
    case TReadStatus::Refused:
      walk.outcome = Walk::BadHeader;
      return walk;
    case TReadStatus::CutShort:
      walk.outcome = Walk::CutShort;
      return walk;
    case TReadStatus::Ok:
      break;
  }
  walk.header = reader.Header();
  // Any status but Ok, CutShort included, becomes BadTable here.
  if (reader.ReadTableCount() != TReadStatus::Ok) {
    walk.outcome = Walk::BadTable;
    return walk;
  }
  for (int32_t i = 0; i < reader.Header().EntryCount; ++i) {
    TEntryHead head;
    const TReadStatus status = reader.ReadEntryHead(head);
    if (status != TReadStatus::Ok) {
      walk.outcome = status == TReadStatus::CutShort ? Walk::CutShort : Walk::BadEntry;
      return walk;
    }
    // Checked before the buffer is allocated, so that a false length does not size it: with 1000
    // bytes and data at 990, a length of 20 exceeds the 10 left and gives CutShort.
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
