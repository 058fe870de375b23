// Every check runs before the first byte is written, so a refused book leaves no file. The
// book's files are read ahead on a second thread while the checks run, and the package is
// written from the buffers they were read into to a temporary output.
#include "tools/bookpack/operations/BuildBook.h"

#include <algorithm>
#include <functional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "BookFormat/PackageWriter.h"
#include "tools/bookpack/book/BookHash.h"
#include "tools/bookpack/book/FilePrefetch.h"
#include "tools/bookpack/book/FindingReport.h"
#include "tools/bookpack/book/NameRules.h"
#include "tools/bookpack/io/AbsolutePath.h"
#include "tools/bookpack/io/FileStreams.h"
#include "tools/bookpack/io/PendingOutput.h"
#include "tools/bookpack/io/Refusal.h"
#include "tools/bookpack/io/TextConversion.h"
#include "tools/bookpack/pages/PageChecks.h"
#include "tools/bookpack/stub/LauncherStub.h"
#include "tools/bookpack/stub/StubLocation.h"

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
  for (const fs::path& candidate : StubCandidates(options.stubFolders)) {
    if (fs::is_regular_file(candidate, error)) return candidate;
    looked += (looked.empty() ? "" : ", ") + Shown(candidate);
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

// The caller's answer to whether to stop may cost a system call: it is asked once per MiB
// of data, each file counted as 16 KiB at least, so that it comes within a moment without
// costing a call per small file.
class StopPoll {
 public:
  explicit StopPoll(WorkObserver& observer) : observer_(observer) {}
  void After(int64_t bytes) {
    due_ -= std::max<int64_t>(bytes, kLeast);
    if (due_ > 0) return;
    due_ = kStep;
    Now();
  }
  void Now() {
    if (observer_.ShouldStop()) throw Interrupted();
  }

 private:
  static constexpr int64_t kStep = int64_t{1} << 20;
  static constexpr int64_t kLeast = int64_t{16} << 10;
  WorkObserver& observer_;
  int64_t due_ = 0;
};

// In the book's order (its names sorted), so that a long report reads like the folder; what
// names no file of the book (the options, the main file) keeps its place after them.
void SortInBookOrder(Findings& findings, const std::vector<std::string>& names,
                     const std::vector<std::string>& emptyFiles) {
  std::unordered_map<std::string_view, size_t> position;
  for (size_t i = 0; i < names.size(); ++i) position.try_emplace(names[i], i);
  for (const std::string& empty : emptyFiles) {
    // Left out, but a place in the book's order all the same.
    const auto at = std::lower_bound(names.begin(), names.end(), empty);
    position.try_emplace(empty, static_cast<size_t>(at - names.begin()));
  }
  // Left-out files share the place of the name after them: their own names order them.
  const std::unordered_set<std::string_view> leftOut(emptyFiles.begin(), emptyFiles.end());
  auto place = [&](const Finding& f) {
    const auto it = position.find(f.subject);
    const bool left = leftOut.contains(f.subject);
    return std::tuple(it == position.end() ? names.size() : it->second, left ? 0 : 1,
                      left ? std::string_view(f.subject) : std::string_view());
  };
  std::stable_sort(findings.begin(), findings.end(),
                   [&](const Finding& a, const Finding& b) { return place(a) < place(b); });
}

void CheckMainFileOf(const BookScan& scan, const std::string& mainFile, bool runDirect,
                     Findings& findings) {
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
  if (mainFile.size() > book::kMainFileNameSize) {
    findings.push_back({Severity::Error, mainFile,
                        "the main file's name is longer than the header's 256 characters"});
  }
}

// All the reasons to refuse the book, and the warnings worth showing either way.
Findings CheckBook(const BookScan& scan, const std::string& mainFile, bool runDirect,
                   StopPoll& stop) {
  Findings findings = scan.findings;
  std::vector<std::string> names;
  for (const BookFile& file : scan.files) {
    names.push_back(file.name);
    for (Finding& f : CheckName(file.name)) findings.push_back(std::move(f));
  }
  for (Finding& f : CheckCollisions(names)) findings.push_back(std::move(f));
  CheckMainFileOf(scan, mainFile, runDirect, findings);
  for (const PageFinding& f : CheckPages(
           names,
           [&](size_t i) {
             stop.After(scan.files[i].size);
             return ReadWhole(scan.files[i]);
           },
           scan.emptyFiles)) {
    findings.push_back(AsWarning(f));
  }
  SortInBookOrder(findings, names, scan.emptyFiles);
  return findings;
}

// The book folder's walk, with a warning for each exclusion that left nothing out.
BookScan ScanBook(const BuildOptions& options, WorkObserver& observer) {
  const Exclusions exclusions(options.excludes, options.includeHidden);
  BookScan scan =
      ScanBookFolder(options.bookFolder, exclusions, [&] { return observer.ShouldStop(); });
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
  return scan;
}

void RefuseOnFindings(const Findings& findings, bool strict) {
  if (HasErrors(findings)) throw Refusal("the book was refused; nothing was written");
  const size_t breaking = Tally(findings).breaks;
  if (strict && breaking > 0) {
    throw Refusal("--strict: " + Counted(breaking, "finding breaks", "findings break") +
                  " a page in the reader's window; nothing was written");
  }
}

using ByteWriter = std::function<void(std::span<const unsigned char>)>;

void CopyBytes(InputFile& in, int64_t count, const ByteWriter& write,
               std::vector<unsigned char>& buffer, StopPoll& stop) {
  while (count > 0) {
    const auto chunk =
        static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(buffer.size())));
    stop.After(static_cast<int64_t>(chunk));
    if (in.Read(buffer.data(), chunk) != chunk) {
      throw Refusal(Shown(in.Path()) + " shrank while it was being packed; nothing was written");
    }
    write({buffer.data(), chunk});
    count -= static_cast<int64_t>(chunk);
  }
}

// The launcher part as it is written: the stub byte for byte, or dressed. A dressed stub is
// made whole in memory (it is a few hundred KiB) before the output is created, so a stub that
// cannot be dressed leaves no file either.
struct StubPart {
  InputFile file;
  std::optional<Bytes> dressed;
  int64_t size = 0;
};

StubPart ReadStubPart(const fs::path& stub, const std::optional<Dressing>& dressing) {
  std::optional<Bytes> dressed;
  if (dressing) dressed = DressStub(ReadWholeFile(stub, kMaxLauncherSize), *dressing, Shown(stub));
  StubPart part{InputFile(stub), std::move(dressed), 0};
  part.size = part.dressed ? static_cast<int64_t>(part.dressed->size()) : part.file.Size();
  part.file.Seek(0);
  return part;
}

// The book's entries, each file's data hashed into its key as it is written.
void WriteEntries(const BookScan& scan, FilePrefetch& files, book::TPackageWriter& writer,
                  PendingOutput& output, BookHasher& hasher,
                  const std::function<void(int64_t)>& advance) {
  for (const BookFile& file : scan.files) {
    const auto length = static_cast<int32_t>(file.size);
    writer.BeginEntry(file.name, length);
    FilePrefetch::Piece piece = file.size > 0 ? files.NextPiece() : FilePrefetch::Piece{};
    if (!piece.named.empty()) {  // the whole file, beside its name
      writer.WriteHeldData(piece.data);
      writer.SetEntryKey(hasher.WholeEntry(file.name.size(), piece.named));
      advance(file.size);
      if (piece.endsBuffer) output.Flush();
      continue;
    }
    hasher.BeginEntry(file.name, length);
    for (int64_t left = file.size; left > 0;) {
      if (left < file.size) piece = files.NextPiece();
      const auto size = static_cast<int64_t>(piece.data.size());
      hasher.Update(piece.data);
      writer.WriteHeldData(piece.data);
      if (piece.endsBuffer) output.Flush();
      advance(size);
      left -= size;
    }
    writer.SetEntryKey(hasher.EndEntry());
  }
}

// Writes the launcher part and the package behind it, and renames the output into place.
void WritePackage(const BuildOptions& options, const BookScan& scan, FilePrefetch& files,
                  StubPart& stub, const fs::path& stubPath, WorkObserver& observer, StopPoll& stop,
                  BuiltBook& built) {
  const int64_t packageSize = PackageSize(stub.size, scan.files);
  if (packageSize > book::kMaxFileSize) {
    throw Refusal("the package would be " + std::to_string(packageSize) +
                  " bytes, and a launcher file must stay below 2 GiB; nothing was written");
  }
  PendingOutput output(options.output, stubPath);
  std::vector<unsigned char> buffer(kCopyBufferSize);
  if (stub.dressed) {
    output.Write(stub.dressed->data(), stub.dressed->size());
  } else {
    CopyBytes(
        stub.file, stub.size, [&](auto bytes) { output.Write(bytes.data(), bytes.size()); }, buffer,
        stop);
  }
  book::TPackageWriter writer(output, stub.size, static_cast<int32_t>(scan.files.size()));
  const int64_t total = packageSize - stub.size;
  int64_t done = 0;
  BookHasher hasher;
  WriteEntries(scan, files, writer, output, hasher, [&](int64_t bytes) {
    stop.After(bytes);
    done += bytes;
    observer.Progress(done, total);
  });
  built.bookId = options.bookId.value_or(hasher.BookId());
  writer.Finish({built.bookId, built.mainFile, static_cast<uint8_t>(options.runDirect ? 1 : 0)});
  stop.Now();
  output.Commit();
  observer.Progress(total, total);
  built.size = writer.Position();
}

}  // namespace

BuiltBook BuildBook(const BuildOptions& options, WorkObserver& observer) {
  if (options.output == "-") {
    throw Refusal("-o -: a book cannot be written to standard output; name the book file");
  }
  BuiltBook built;
  built.mainFile = options.mainFile;
  std::replace(built.mainFile.begin(), built.mainFile.end(), '/', '\\');
  built.stub = FindStub(options);
  built.stubKind = CheckStub(built.stub);
  CheckOutputPlace(options, built.stub);
  // The options are checked before the book folder is read: a mistyped version or a broken
  // icon is found at once, not after a walk through thousands of files.
  const std::optional<Dressing> dressing =
      options.dressing.Any() ? std::optional<Dressing>(PrepareDressing(options.dressing))
                             : std::nullopt;
  const BookScan scan = ScanBook(options, observer);
  StopPoll stop(observer);
  stop.Now();  // a stop asked in the walk's last entries is not followed by the checks
  // Reads ahead while the checks run (a refused book only stops it). A caller that watches
  // for signals blocks them before it calls, so that this thread inherits the blocked mask.
  FilePrefetch files(scan.files);
  built.findings = CheckBook(scan, built.mainFile, options.runDirect, stop);
  observer.Checked(built.findings);
  RefuseOnFindings(built.findings, options.strict);
  StubPart stub = ReadStubPart(built.stub, dressing);
  built.dressed = stub.dressed.has_value();
  WritePackage(options, scan, files, stub, built.stub, observer, stop, built);
  built.leftOut = scan.leftOut;
  built.fileCount = scan.files.size();
  return built;
}

}  // namespace bookpack
