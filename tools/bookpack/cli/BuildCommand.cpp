// Every check runs before the first byte is written, so a refused book leaves no file. The
// book's files are read ahead on a second thread while the checks run, and the package is
// written from the buffers they were read into to a temporary output.
#include "tools/bookpack/cli/BuildCommand.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <functional>
#include <iostream>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "tools/bookpack/io/AbsolutePath.h"
#include "tools/bookpack/book/BookHash.h"
#include "tools/bookpack/book/BookScan.h"
#include "tools/bookpack/book/FilePrefetch.h"
#include "tools/bookpack/io/FileStreams.h"
#include "tools/bookpack/cli/InterruptWatch.h"
#include "tools/bookpack/stub/LauncherStub.h"
#include "tools/bookpack/book/NameRules.h"
#include "BookFormat/PackageWriter.h"
#include "tools/bookpack/pages/PageChecks.h"
#include "tools/bookpack/io/PendingOutput.h"
#include "tools/bookpack/cli/ProgressBar.h"
#include "tools/bookpack/io/Refusal.h"
#include "tools/bookpack/stub/StubLocation.h"
#include "tools/bookpack/io/TerminalText.h"

namespace bookpack {
namespace {

namespace fs = std::filesystem;

fs::path FindStub(const BuildOptions& options) {
  std::error_code error;
  if (options.launcher) {
    if (!fs::exists(*options.launcher, error)) {
      throw Refusal(Shown(*options.launcher) + ": launcher stub not found");
    }
    return *options.launcher;
  }
  std::string looked;
  if (const auto folder = RunningToolFolder()) {
    for (const fs::path& candidate : StubCandidates(*folder)) {
      if (fs::is_regular_file(candidate, error)) return candidate;
      looked += (looked.empty() ? "" : ", ") + Shown(candidate);
    }
  }
  throw Refusal("no launcher stub found (looked at " + looked +
                "); give one with --launcher STUB.exe");
}

// The launcher must be one: a book made from an HTML page or from another book would be
// written without complaint and fail only on the reader's machine.
std::string CheckStub(const fs::path& stub) {
  FileSource source(stub);
  std::string why;
  const auto image = ReadPeImage(source, why, source.Size());
  const std::string problem = LauncherProblem(source, image ? &*image : nullptr, why);
  if (!problem.empty()) {
    throw Refusal(Shown(stub) + " cannot serve as the launcher: it " + problem);
  }
  return LauncherDescription(*image);
}

// The output replaces whatever stands at its path: never one of the publisher's inputs.
void CheckOutputPlace(const BuildOptions& options, const fs::path& stub) {
  const fs::path output = Absolute(options.output);
  const fs::path folder = Absolute(options.bookFolder);
  std::error_code error;
  if (fs::is_directory(options.output, error)) {
    throw Refusal(Shown(options.output) + " is a folder; give the name of the book file to write");
  }
  if (IsWithin(output, folder)) {
    throw Refusal("the output " + Shown(options.output) + " lies inside the book folder " +
                  Shown(options.bookFolder) +
                  ", where it would replace a book file or be packed into the next build; "
                  "write it elsewhere");
  }
  if (output == Absolute(stub) || fs::equivalent(options.output, stub, error)) {
    throw Refusal("the output " + Shown(options.output) + " is the launcher stub " + Shown(stub) +
                  " itself; write the book to another file");
  }
}

int64_t PackageSize(int64_t stubSize, const std::vector<BookFile>& files) {
  int64_t size = stubSize + 4;  // TableCount
  for (const BookFile& file : files) {
    size += 8 + static_cast<int64_t>(file.name.size()) + file.size;
  }
  size += static_cast<int64_t>(files.size()) * book::kIndexRecordSize;
  return size + book::kHeaderSize + book::kHeaderSizeField + book::kTrailerSize;
}

std::string ReadWhole(const BookFile& file) {
  InputFile in(file.path);
  std::string text(static_cast<size_t>(std::min<int64_t>(file.size, int64_t{kPageReadLimit})),
                   '\0');
  text.resize(in.Read(text.data(), text.size()));
  return text;
}

// Asking whether a signal came is a system call: made once per MiB of data, each file
// counted as 16 KiB at least, it answers within a moment without costing a call per small
// file.
class InterruptPoll {
 public:
  explicit InterruptPoll(InterruptWatch& watch) : watch_(watch) {}
  void After(int64_t bytes) {
    due_ -= std::max<int64_t>(bytes, kLeast);
    if (due_ > 0) return;
    due_ = kStep;
    watch_.ThrowIfInterrupted();
  }
  void Now() { watch_.ThrowIfInterrupted(); }

 private:
  static constexpr int64_t kStep = int64_t{1} << 20;
  static constexpr int64_t kLeast = int64_t{16} << 10;
  InterruptWatch& watch_;
  int64_t due_ = 0;
};

// All the reasons to refuse the book, and the warnings worth showing either way.
Findings CheckBook(const BookScan& scan, const std::string& mainFile, bool runDirect,
                   InterruptPoll& interrupt) {
  Findings findings = scan.findings;
  std::vector<std::string> names;
  for (const BookFile& file : scan.files) {
    names.push_back(file.name);
    for (Finding& f : CheckName(file.name)) findings.push_back(std::move(f));
  }
  for (Finding& f : CheckCollisions(names)) findings.push_back(std::move(f));
  const auto main = std::find_if(scan.files.begin(), scan.files.end(),
                                 [&](const BookFile& f) { return f.name == mainFile; });
  if (main == scan.files.end() && std::find(scan.emptyFiles.begin(), scan.emptyFiles.end(),
                                            mainFile) != scan.emptyFiles.end()) {
    findings.push_back({Severity::Error, mainFile,
                        "the main file is empty, and a package cannot carry an empty file; give "
                        "it its page"});
  } else if (main == scan.files.end()) {
    findings.push_back({Severity::Error, mainFile, "the main file is not among the book's files"});
  } else {
    for (Finding& f : CheckMainFile(mainFile, runDirect)) findings.push_back(std::move(f));
  }
  for (const PageFinding& f : CheckPages(
           names,
           [&](size_t i) {
             interrupt.After(scan.files[i].size);
             return ReadWhole(scan.files[i]);
           },
           scan.emptyFiles)) {
    findings.push_back(AsWarning(f));
  }
  if (mainFile.size() > book::kMainFileNameSize) {
    findings.push_back({Severity::Error, mainFile,
                        "the main file's name is longer than the header's 256 characters"});
  }
  // In the book's order (its names sorted), so that a long report reads like the folder; what
  // names no file of the book (the options, the main file) keeps its place after them.
  std::unordered_map<std::string_view, size_t> position;
  for (size_t i = 0; i < names.size(); ++i) position.try_emplace(names[i], i);
  for (size_t i = 0; i < scan.emptyFiles.size(); ++i) {
    // Left out, but a place in the book's order all the same.
    const auto at = std::lower_bound(names.begin(), names.end(), scan.emptyFiles[i]);
    position.try_emplace(scan.emptyFiles[i], static_cast<size_t>(at - names.begin()));
  }
  // Left-out files share the place of the name after them: their own names order them.
  const std::unordered_set<std::string_view> leftOut(scan.emptyFiles.begin(),
                                                     scan.emptyFiles.end());
  auto place = [&](const Finding& f) {
    const auto it = position.find(f.subject);
    const bool left = leftOut.contains(f.subject);
    return std::tuple(it == position.end() ? names.size() : it->second, left ? 0 : 1,
                      left ? std::string_view(f.subject) : std::string_view());
  };
  std::stable_sort(findings.begin(), findings.end(),
                   [&](const Finding& a, const Finding& b) { return place(a) < place(b); });
  return findings;
}

size_t CountBreaking(const Findings& findings) {
  size_t count = 0;
  for (const Finding& f : findings) {
    if (f.severity == Severity::Warning && f.impact == Impact::Breaks) count += 1 + f.more;
  }
  return count;
}

using ByteWriter = std::function<void(std::span<const unsigned char>)>;

void CopyBytes(InputFile& in, int64_t count, const ByteWriter& write,
               std::vector<unsigned char>& buffer, InterruptPoll& interrupt) {
  while (count > 0) {
    const auto chunk =
        static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(buffer.size())));
    interrupt.After(static_cast<int64_t>(chunk));
    if (in.Read(buffer.data(), chunk) != chunk) {
      throw Refusal(Shown(in.Path()) + " shrank while it was being packed; nothing was written");
    }
    write({buffer.data(), chunk});
    count -= static_cast<int64_t>(chunk);
  }
}

}  // namespace

int RunBuild(const BuildOptions& options) {
  if (options.output == "-") {
    throw Refusal("-o -: a book cannot be written to standard output; name the book file");
  }
  std::string mainFile = options.mainFile;
  std::replace(mainFile.begin(), mainFile.end(), '/', '\\');
  const fs::path stub = FindStub(options);
  const std::string stubKind = CheckStub(stub);
  CheckOutputPlace(options, stub);
  // The options are checked before the book folder is read: a mistyped version or a broken
  // icon is found at once, not after a walk through thousands of files.
  const std::optional<Dressing> dressing =
      options.dressing.Any() ? std::optional<Dressing>(PrepareDressing(options.dressing))
                             : std::nullopt;
  const Exclusions exclusions(options.excludes, options.includeHidden);
  BookScan scan = ScanBookFolder(options.bookFolder, exclusions);
  std::vector<std::string> reasons;
  for (const LeftOut& l : scan.leftOut) reasons.push_back(l.reason);
  for (const std::string& pattern : exclusions.UnusedPatterns(reasons)) {
    scan.findings.push_back({Severity::Warning, "--exclude " + pattern,
                             "matches no file or folder of the book that was not left out "
                             "already; check the pattern (folders are separated by \"/\" or "
                             "\"\\\")"});
  }
  if (scan.files.empty()) {
    throw Refusal(
        Shown(options.bookFolder) + ": the book folder holds no files" +
        (scan.leftOut.empty() ? "" : " that are not left out (see --help for --exclude)"));
  }
  InterruptWatch watch;  // before the output, so it outlives the output's clean-up
  InterruptPoll interrupt(watch);
  // Reads ahead while the checks run (a refused book only stops it); made after the watch, so
  // that its thread inherits the blocked signals.
  FilePrefetch files(scan.files);
  const Findings findings = CheckBook(scan, mainFile, options.runDirect, interrupt);
  const bool refused = HasErrors(findings);
  const size_t breaking = CountBreaking(findings);
  Findings shown;
  for (const Finding& f : findings) {
    if (!options.quiet || f.severity == Severity::Error ||
        (options.strict && f.impact == Impact::Breaks))
      shown.push_back(f);
  }
  for (const std::string& line : FormatFindings(shown)) {
    std::cerr << "bookpack: " << ForTerminal(line) << '\n';
  }
  if (refused) throw Refusal("the book was refused; nothing was written");
  if (options.strict && breaking > 0) {
    throw Refusal("--strict: " + Counted(breaking, "finding breaks", "findings break") +
                  " a page in the reader's window; nothing was written");
  }
  // A dressed stub is made whole in memory (it is a few hundred KiB) before the output is
  // created, so a stub that cannot be dressed leaves no file either.
  std::optional<Bytes> dressedStub;
  if (dressing)
    dressedStub = DressStub(ReadWholeFile(stub, kMaxLauncherSize), *dressing, Shown(stub));
  InputFile stubFile(stub);
  const int64_t stubSize =
      dressedStub ? static_cast<int64_t>(dressedStub->size()) : stubFile.Size();
  stubFile.Seek(0);
  const int64_t packageSize = PackageSize(stubSize, scan.files);
  if (packageSize > book::kMaxFileSize) {
    throw Refusal("the package would be " + std::to_string(packageSize) +
                  " bytes, and a launcher file must stay below 2 GiB; nothing was written");
  }

  PendingOutput output(options.output, stub);
  std::vector<unsigned char> buffer(kCopyBufferSize);
  if (dressedStub) {
    output.Write(dressedStub->data(), dressedStub->size());
  } else {
    CopyBytes(
        stubFile, stubSize, [&](auto bytes) { output.Write(bytes.data(), bytes.size()); }, buffer,
        interrupt);
  }
  book::TPackageWriter writer(output, stubSize, static_cast<int32_t>(scan.files.size()));
  BookHasher hasher;
  ProgressBar progress(packageSize - stubSize, options.quiet);
  for (const BookFile& file : scan.files) {
    const auto length = static_cast<int32_t>(file.size);
    writer.BeginEntry(file.name, length);
    FilePrefetch::Piece piece = file.size > 0 ? files.NextPiece() : FilePrefetch::Piece{};
    if (!piece.named.empty()) {  // the whole file, beside its name
      interrupt.After(file.size);
      writer.WriteHeldData(piece.data);
      writer.SetEntryKey(hasher.WholeEntry(file.name.size(), piece.named));
      progress.Advance(file.size);
      if (piece.endsBuffer) output.Flush();
      continue;
    }
    hasher.BeginEntry(file.name, length);
    for (int64_t left = file.size; left > 0;) {
      if (left < file.size) piece = files.NextPiece();
      const auto size = static_cast<int64_t>(piece.data.size());
      interrupt.After(size);
      hasher.Update(piece.data);
      writer.WriteHeldData(piece.data);
      if (piece.endsBuffer) output.Flush();
      progress.Advance(size);
      left -= size;
    }
    writer.SetEntryKey(hasher.EndEntry());
  }
  const std::string bookId = options.bookId.value_or(hasher.BookId());
  writer.Finish({bookId, mainFile, static_cast<uint8_t>(options.runDirect ? 1 : 0)});
  interrupt.Now();
  output.Commit();
  progress.Finish();
  if (!options.quiet) {
    for (const LeftOut& l : scan.leftOut) {
      std::cout << ForTerminal("left out " + l.name + " (" + l.reason + ")") << '\n';
    }
    std::cout << ForTerminal("wrote " + Shown(options.output) + ": " +
                             std::to_string(scan.files.size()) + " files, " +
                             std::to_string(writer.Position()) + " bytes, book id " + bookId +
                             ", main file " + mainFile + ", " + stubKind + " " + Shown(stub) +
                             (dressedStub ? ", dressed with the book's own icon and texts" : ""))
              << '\n';
    std::cout << ForTerminal(Shown(options.output) + ": " + FindingCounts(findings, mainFile))
              << '\n';
  }
  return 0;
}

namespace {

std::string Lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The publisher may give the id in either case; it is written in lowercase.
std::string CheckBookId(const std::string& id) {
  return IsBookId(Lowered(id)) ? std::string() : "the book id must be 32 hex digits";
}

class BuildCommand final : public Command {
 public:
  CLI::App& Register(CLI::App& tool) override {
    CLI::App& command =
        *tool.add_subcommand("build", "Pack a book folder onto a copy of the launcher");
    command.add_option("BOOK_DIR", bookFolder_, "The book's folder")->required();
    command.add_option("--main", options_.mainFile, "The main file, relative to BOOK_DIR")
        ->required();
    command.add_flag("--run-direct", options_.runDirect,
                     "Have the launcher open the main file through the shell");
    command.add_option("--id", bookId_, "Book id, 32 hex digits (default: from the content)")
        ->check(CLI::Validator(CheckBookId, "32HEX", "book id"));
    command.add_option("--launcher", launcher_,
                       "Launcher stub (default: the installed 32-bit launcher.exe, which runs on "
                       "every Windows; launcher-x64.exe runs on 64-bit Windows only and finds the "
                       "same desktop viewer)");
    command.add_option("-o,--output", output_, "The book executable to write")->required();
    command
        .add_option("--exclude", options_.excludes,
                    "Leave out files and folders matching this glob on the relative path "
                    "(repeatable; \"*.psd\", \"drafts\", \"pages/old/**\")")
        ->allow_extra_args(false)  // one pattern each time: BOOK_DIR after it stays BOOK_DIR
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command.add_flag("--include-hidden", options_.includeHidden,
                     "Pack hidden files and folders (names beginning with \".\") too; "
                     "version-control folders and system junk stay out");
    command.add_flag("--strict", options_.strict,
                     "Refuse a book with any finding that breaks a page in the reader's window (a "
                     "script that cannot run, a plug-in, a missing or web script or style "
                     "sheet, ...): exit 1, nothing written; findings that only degrade pass");
    command.add_flag("-q,--quiet", options_.quiet, "Print nothing but errors");
    icon_ = command.add_option(
        "--icon", iconFile_,
        "The book's icon (.ico, any sizes, PNG images too) in place of the launcher's");
    title_ =
        command.add_option("--title", options_.dressing.title.emplace(),
                           "The book's title: the file description and product name Windows shows");
    publisher_ = command.add_option("--publisher", options_.dressing.publisher.emplace(),
                                    "The publisher (company name)");
    version_ =
        command.add_option("--book-version", options_.dressing.version.emplace(),
                           "The book's version, X.Y.Z or X.Y.Z.W (file and product version)");
    copyright_ = command.add_option("--copyright", options_.dressing.copyright.emplace(),
                                    "The copyright notice");
    command.footer(
        "Left out by default: .git .svn .hg .bzr CVS _darcs .gitignore .gitattributes "
        ".DS_Store ._* __MACOSX .Spotlight-V100 .Trashes .fseventsd Thumbs.db ehthumbs.db "
        "desktop.ini $RECYCLE.BIN .directory *~ #*# .#* .*.swp .*.swo, and every other name "
        "beginning with \".\"\n\n"
        "Example:\n  bookpack build examples/sample-book --main index.html -o lighthouse-cat.exe");
    return command;
  }

  int Run() override {
    options_.bookFolder = PathFromUtf8(bookFolder_);
    options_.output = PathFromUtf8(output_);
    if (!bookId_.empty()) options_.bookId = Lowered(bookId_);
    if (!launcher_.empty()) options_.launcher = PathFromUtf8(launcher_);
    // A text not given keeps the stub's own.
    if (*icon_) options_.dressing.icon = PathFromUtf8(iconFile_);
    if (!*title_) options_.dressing.title.reset();
    if (!*publisher_) options_.dressing.publisher.reset();
    if (!*version_) options_.dressing.version.reset();
    if (!*copyright_) options_.dressing.copyright.reset();
    return RunBuild(options_);
  }

 private:
  BuildOptions options_;
  std::string bookFolder_, output_, bookId_, launcher_, iconFile_;
  CLI::Option* icon_ = nullptr;
  CLI::Option* title_ = nullptr;
  CLI::Option* publisher_ = nullptr;
  CLI::Option* version_ = nullptr;
  CLI::Option* copyright_ = nullptr;
};

}  // namespace

std::unique_ptr<Command> MakeBuildCommand() { return std::make_unique<BuildCommand>(); }

}  // namespace bookpack
