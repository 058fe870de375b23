// list prints what the library read with the launcher's own rules; what it could not read it
// reports and exits 1, after printing whatever it did read.
#include "tools/bookpack/cli/ListCommand.h"

#include <cstdio>
#include <iostream>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "tools/bookpack/book/FindingReport.h"
#include "tools/bookpack/io/FileStreams.h"
#include "tools/bookpack/io/Refusal.h"
#include "tools/bookpack/io/TerminalText.h"
#include "tools/bookpack/io/TextConversion.h"
#include "tools/bookpack/operations/ListBook.h"

namespace bookpack {
namespace {

std::string Dotted(const std::array<uint16_t, 4>& v) {
  return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
         std::to_string(v[3]);
}

// The icon line is printed in every case, the version lines only when look.version is set. Labels
// are padded to 14 columns so that they line up with those of PrintText.
void PrintLook(const DressingSummary& look) {
  std::cout << "icon          ";
  if (look.images.empty()) std::cout << "none";
  // With no images the loop adds nothing after "none"; otherwise a comma goes before each image
  // but the first.
  for (size_t i = 0; i < look.images.size(); ++i) {
    const GroupIconEntry& e = look.images[i];
    std::cout << (i ? ", " : "") << e.width << "x" << e.height << " " << e.bitCount << "-bit";
  }
  std::cout << '\n';
  if (look.version) {
    std::cout << "file version  " << Dotted(look.version->fileVersion) << '\n';
    for (const auto& [key, value] : look.version->texts) {
      std::cout << "version text  " << ForTerminal(Utf8FromUtf16(key)) << ": "
                << ForTerminal(Utf8FromUtf16(value)) << '\n';
    }
  }
}

// Needs a package whose header and trailer offset were both found: the two are dereferenced here
// without a check, as they are in ListJson, so RunList calls either one only behind
// listing.Complete().
void PrintText(const PackageAudit& p, const BookReport& report, const DressingSummary& look) {
  const book::TBookHeaderFields& h = *p.header;
  // The cast lets run direct print as a number even if its type is one that a stream would write
  // as a character.
  std::cout << "book id       " << ForTerminal(h.BookId) << '\n'
            << "main file     " << ForTerminal(h.MainFileName) << '\n'
            << "run direct    " << static_cast<int>(h.RunDirectByte) << '\n'
            << "entries       " << h.EntryCount << '\n'
            << "table offset  " << h.TableOffset << '\n'
            << "table end     " << h.TableEnd << '\n'
            << "builder mark  " << h.BuilderMark << '\n'
            << "trailer at    " << *p.trailerOffset << '\n'
            << "file size     " << p.fileSize << '\n'
            << "signature     "
            << (report.signature ? std::to_string(report.signature->size) + " bytes"
                                 : std::string("none"))
            << '\n';
  PrintLook(look);
  // The table goes through printf for its right-aligned columns while the lines above went through
  // std::cout; they come out in order only as long as the two stay synchronised, which is the
  // standard library's default.
  std::printf("\n%12s %12s  %s\n", "size", "offset", "name");
  for (const book::TEntryHead& e : p.entries) {
    // The string ForTerminal returns lives until the whole call ends, so its c_str() is still
    // valid while printf reads it.
    std::printf("%12d %12lld  %s\n", e.DataLength, static_cast<long long>(e.Offset),
                ForTerminal(e.Name).c_str());
  }
  (void)std::fflush(stdout);
}

// The JSON document that `list --json` prints (schema in README.md); look is what the
// launcher part shows of itself, its icon and version texts.
std::string ListJson(const std::filesystem::path& file, const BookReport& report,
                     const std::vector<PageFinding>& pages, const DressingSummary& look) {
  const PackageAudit& p = report.audit;
  // Starting from an explicit array makes a launcher without icons show as [] rather than null;
  // entries and pageWarnings are begun the same way.
  nlohmann::ordered_json icon = nlohmann::ordered_json::array();
  for (const GroupIconEntry& e : look.images) {
    // Each inner pair begins with a string, so the JSON library reads the braces as one object and
    // not as an array of arrays.
    icon.push_back({{"width", e.width}, {"height", e.height}, {"bitDepth", e.bitCount}});
  }
  nlohmann::ordered_json texts = nlohmann::ordered_json::object();
  if (look.version) {
    // Assigning by key means that a key met twice would keep its first place and take the later
    // value.
    for (const auto& [key, value] : look.version->texts)
      texts[Utf8FromUtf16(key)] = Utf8FromUtf16(value);
  }
  const book::TBookHeaderFields& h = *p.header;
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (const book::TEntryHead& e : p.entries) {
    entries.push_back({{"name", e.Name},
                       {"size", e.DataLength},
                       {"offset", e.Offset},
                       {"dataOffset", e.DataOffset}});
  }
  nlohmann::ordered_json pageWarnings = nlohmann::ordered_json::array();
  for (const PageFinding& f : pages) {
    nlohmann::ordered_json warning = {{"page", f.page},
                                      {"problem", ProblemName(f.problem)},
                                      {"severity", ImpactName(f.impact)},
                                      {"reference", f.reference},
                                      {"message", f.message}};
    if (f.line > 0) warning["line"] = f.line;
    if (f.column > 0) warning["column"] = f.column;  // a parser may know only the line
    if (f.more > 0) warning["more"] = f.more;
    pageWarnings.push_back(std::move(warning));
  }
  // ordered_json keeps the keys in the order written here. The keys stay even when there is
  // nothing to tell: without a signature, present is false with offset and size 0, and without
  // version data fileVersion is an empty string.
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
      {"signature",
       {{"present", report.signature.has_value()},
        {"offset", report.signature ? report.signature->offset : 0},
        {"size", report.signature ? report.signature->size : 0},
        {"bytesAfterTrailer", report.bytesAfterTrailer}}},
      {"launcher",
       {{"icon", icon},
        {"fileVersion", look.version ? Dotted(look.version->fileVersion) : std::string()},
        {"versionTexts", texts}}},
      {"pageWarnings", pageWarnings},
  };
  // Names are bytes in the reader's code page; bytes that are not UTF-8 become U+FFFD.
  return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Findings go to standard error after the listing; a package the launcher would refuse ends
// the run with a refusal once whatever could be read was printed.
int RunList(const std::filesystem::path& file, bool json) {
  // The page findings in the listing are used by the JSON form alone; PrintText is not given them.
  const BookListing listing = ListBook(file, json);
  // An incomplete listing prints nothing on standard output, with --json too; its findings still
  // follow below.
  if (listing.Complete()) {
    if (json) {
      std::cout << ListJson(file, listing.report, listing.pages, listing.look) << '\n';
    } else {
      PrintText(listing.report.audit, listing.report, listing.look);
    }
  }
  // Flushed first so that the listing stands before the findings when both streams end in the same
  // terminal or log.
  std::cout.flush();
  for (const std::string& line : FormatFindings(listing.findings)) {
    std::cerr << "bookpack: " << ForTerminal(line) << '\n';
  }
  // Thrown last, since nothing after it would run; main prints the message and turns it into exit
  // code 1.
  if (!listing.Accepted()) {
    throw Refusal(Shown(file) + " is not a package the launcher would accept");
  }
  return 0;
}

// Register hands the parser references to file_ and json_, which it fills while parsing, so the
// object must stay alive and in place until Run; main holds it by unique_ptr for that long.
class ListCommand final : public Command {
 public:
  CLI::App& Register(CLI::App& tool) override {
    CLI::App& command = *tool.add_subcommand("list", "Show a package's header and entries");
    command.add_option("FILE", file_, "A book executable or package")->required();
    command.add_flag("--json", json_, "Print JSON (see README.md for the schema)");
    command.footer("Example:\n  bookpack list lighthouse-cat.exe --json");
    return command;
  }
  // main parses arguments already turned into UTF-8, hence the conversion from UTF-8 here.
  int Run() override { return RunList(PathFromUtf8(file_), json_); }

 private:
  std::string file_;
  bool json_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeListCommand() { return std::make_unique<ListCommand>(); }

}  // namespace bookpack
