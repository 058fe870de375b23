// list reads with the launcher's own rules; what it cannot read it reports and exits 1,
// after printing whatever it did read.
#include "ListCommand.h"

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "FileStreams.h"
#include "Refusal.h"

namespace bookpack {
namespace {

// Audits a package, prints its header and entry table to stdout as text or JSON, and then sends
// the findings to stderr. Both printers dereference the optional header and trailer offset
// unchecked, so RunList calls them only when the audit filled in both.
void PrintText(const PackageAudit& p) {
  const book::BookHeaderFields& h = *p.header;
  std::cout << "book id       " << h.BookId << '\n'
            << "main file     " << h.MainFileName << '\n'
            << "run direct    " << static_cast<int>(h.RunDirectByte) << '\n'
            << "entries       " << h.EntryCount << '\n'
            << "table offset  " << h.TableOffset << '\n'
            << "table end     " << h.TableEnd << '\n'
            << "builder mark  " << h.BuilderMark << '\n'
            << "trailer at    " << *p.trailerOffset << '\n'
            << "file size     " << p.fileSize << '\n';
  // iostreams and stdio are synchronized by default, so this table follows the cout lines above in
  // order.
  std::printf("\n%12s %12s  %s\n", "size", "offset", "name");
  for (const book::EntryHead& e : p.entries) {
    std::printf("%12d %12lld  %s\n", e.DataLength, static_cast<long long>(e.Offset), e.Name.c_str());
  }
  (void)std::fflush(stdout);
}

}  // namespace

std::string ListJson(const std::filesystem::path& file, const PackageAudit& p) {
  const book::BookHeaderFields& h = *p.header;
  // Starting from array() makes a package without entries print [] and not null. ordered_json
  // keeps the keys in the order they are written here.
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (const book::EntryHead& e : p.entries) {
    entries.push_back({{"name", e.Name},
                       {"size", e.DataLength},
                       {"offset", e.Offset},
                       {"dataOffset", e.DataOffset}});
  }
  // nlohmann reads a braced list of pairs that each begin with a string as an object, so every
  // item here must stay a key and value pair.
  const nlohmann::ordered_json document = {
      {"file", Shown(file)},
      {"fileSize", p.fileSize},
      {"trailerOffset", *p.trailerOffset},
      {"header",
       {{"bookId", h.BookId},
        {"mainFile", h.MainFileName},
        {"runDirect", h.RunDirectByte},
        {"entryCount", h.EntryCount},
        {"tableOffset", h.TableOffset},
        {"tableEnd", h.TableEnd},
        {"builderMark", h.BuilderMark}}},
      {"entries", entries},
  };
  // Names are bytes in the reader's code page; bytes that are not UTF-8 become U+FFFD.
  return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

int RunList(const std::filesystem::path& file, bool json) {
  FileSource source(file);
  const PackageAudit inspection = AuditPackage(source, false);
  if (inspection.header && inspection.trailerOffset) {
    if (json) {
      std::cout << ListJson(file, inspection) << '\n';
    } else {
      PrintText(inspection);
    }
  }
  // Flushed before anything goes to stderr, so the listing comes before the findings when both
  // reach the same terminal.
  std::cout.flush();
  for (const Finding& f : inspection.findings) {
    std::cerr << "bookpack: " << FormatFinding(f) << '\n';
  }
  // Warnings alone still return 0. An error throws only now, after the listing and every finding
  // are out.
  if (HasErrors(inspection.findings)) {
    throw Refusal(Shown(file) + " is not a package the launcher would accept");
  }
  return 0;
}

}  // namespace bookpack
