// Every check runs before the first byte is written, so a refused book leaves no file; the
// package is then streamed file by file through one buffer into a temporary output.
#include "BuildCommand.h"

#include <algorithm>
#include <array>
#include <iostream>

#include "BookHash.h"
#include "BookScan.h"
#include "FileStreams.h"
#include "InterruptWatch.h"
#include "NameRules.h"
#include "PackageWriter.h"
#include "PendingOutput.h"
#include "ProgressBar.h"
#include "Refusal.h"
#include "StubLocation.h"

namespace bookpack {
namespace {

namespace fs = std::filesystem;

// A launcher given by the user is final: if it is no regular file the build is refused, with no
// fallback to another stub. Otherwise the candidates derived from the tool's own folder are tried
// in order, and the first regular file wins.
fs::path FindStub(const BuildOptions& options) {
  std::error_code error;
  if (options.launcher) {
    if (!fs::is_regular_file(*options.launcher, error)) {
      throw Refusal(Shown(*options.launcher) + ": launcher stub not found");
    }
    return *options.launcher;
  }
  std::string looked;
  if (const auto folder = RunningToolFolder()) {
    for (const fs::path& candidate : StubCandidates(*folder)) {
      if (fs::is_regular_file(candidate, error)) return candidate;
      looked += "\n  " + Shown(candidate);
    }
  }
  throw Refusal("no launcher stub found; looked at:" + looked +
                "\ngive one with --launcher STUB.exe");
}

int64_t FileSize(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (error) throw Refusal("cannot read " + Shown(path) + ": " + error.message());
  return static_cast<int64_t>(size);
}

// Works out the whole output size from the file sizes the scan found. Each file costs 8 bytes, its
// name and its data, so a 10-byte name with 100 bytes of data adds 118, plus one index record. A
// change to the package layout must be made here too, or RunBuild tests its size limit against a
// wrong total.
int64_t PackageSize(int64_t stubSize, const std::vector<BookFile>& files) {
  int64_t size = stubSize + 4;  // TableCount
  for (const BookFile& file : files) {
    size += 8 + static_cast<int64_t>(file.name.size()) + file.size;
  }
  size += static_cast<int64_t>(files.size()) * book::kIndexRecordSize;
  return size + book::kHeaderSize + book::kHeaderSizeField + book::kTrailerSize;
}

// The text is cut to the bytes really read, so a page shorter than kPageStartSize carries no
// padding zeros, and a file that cannot be opened gives an empty text.
std::string ReadPageStart(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text(kPageStartSize, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

// All the reasons to refuse the book, and the warnings worth showing either way.
Findings CheckBook(const BookScan& scan, const std::string& mainFile, bool runDirect) {
  Findings findings = scan.findings;
  std::vector<std::string> names;
  for (const BookFile& file : scan.files) {
    names.push_back(file.name);
    for (Finding& f : CheckName(file.name)) findings.push_back(std::move(f));
  }
  for (Finding& f : CheckCollisions(names)) findings.push_back(std::move(f));
  // The comparison is exact, letter case included, so Index.html does not match index.html.
  // RunBuild has already turned "/" into "\" to suit the scanned names.
  const auto main = std::find_if(scan.files.begin(), scan.files.end(),
                                 [&](const BookFile& f) { return f.name == mainFile; });
  if (main == scan.files.end()) {
    findings.push_back({Severity::Error, mainFile, "the main file is not among the book's files"});
  } else {
    for (Finding& f : CheckMainFile(mainFile, runDirect, ReadPageStart(main->path))) {
      findings.push_back(std::move(f));
    }
  }
  if (mainFile.size() > book::kMainFileNameSize) {
    findings.push_back({Severity::Error, mainFile,
                        "the main file's name is longer than the header's 256 characters"});
  }
  return findings;
}

// Moves exactly count bytes, in chunks of at most the buffer's size, to whichever of writer,
// hasher and out is not null. The stub goes to out alone and so stays outside the hash and the
// progress; book files go to writer and hasher. A count of zero reads nothing.
void CopyBytes(std::istream& in, int64_t count, const fs::path& shown, book::PackageWriter* writer,
               BookHasher* hasher, std::ostream* out, std::vector<unsigned char>& buffer,
               ProgressBar* progress, InterruptWatch& interrupt) {
  while (count > 0) {
    interrupt.ThrowIfInterrupted();
    const auto chunk = static_cast<std::streamsize>(
        std::min<int64_t>(count, static_cast<int64_t>(buffer.size())));
    in.read(reinterpret_cast<char*>(buffer.data()), chunk);
    // Fewer bytes than asked means the file shrank, failed or never opened. For a book file, going
    // on would leave less data than the length already given to BeginEntry.
    if (in.gcount() != chunk) {
      throw Refusal(Shown(shown) + " changed or could not be read while it was being packed");
    }
    const std::span<const unsigned char> bytes(buffer.data(), static_cast<size_t>(chunk));
    if (hasher) hasher->Update(bytes);
    if (writer) writer->WriteData(bytes);
    if (out && !out->write(reinterpret_cast<const char*>(bytes.data()), chunk)) {
      throw Refusal("cannot write the package (is the disk full?)");
    }
    if (progress) progress->Advance(chunk);
    count -= chunk;
  }
}

}  // namespace

int RunBuild(const BuildOptions& options) {
  std::string mainFile = options.mainFile;
  std::replace(mainFile.begin(), mainFile.end(), '/', '\\');
  const fs::path stub = FindStub(options);
  const BookScan scan = ScanBookFolder(options.bookFolder);
  if (scan.files.empty()) {
    throw Refusal(Shown(options.bookFolder) + ": the book folder holds no files");
  }
  const Findings findings = CheckBook(scan, mainFile, options.runDirect);
  for (const Finding& f : findings) std::cerr << "bookpack: " << FormatFinding(f) << '\n';
  if (HasErrors(findings)) {
    throw Refusal("the book was refused; nothing was written");
  }
  const int64_t stubSize = FileSize(stub);
  const int64_t packageSize = PackageSize(stubSize, scan.files);
  if (packageSize > book::kMaxFileSize) {
    throw Refusal("the package would be " + std::to_string(packageSize) +
                  " bytes, and a launcher file must stay below 2 GiB; nothing was written");
  }

  InterruptWatch interrupt;  // before the output, so it outlives the output's clean-up
  PendingOutput output(options.output);
  std::vector<unsigned char> buffer(kCopyBufferSize);
  {
    std::ifstream in(stub, std::ios::binary);
    CopyBytes(in, stubSize, stub, nullptr, nullptr, &output.Stream(), buffer, nullptr, interrupt);
  }
  StreamSink sink(output.Stream(), options.output);
  // The stub's bytes are already in the output, so the package starts at offset stubSize. The
  // entry count is fixed here, and the loop below must begin exactly that many entries.
  book::PackageWriter writer(sink, stubSize, static_cast<int32_t>(scan.files.size()));
  BookHasher hasher;
  ProgressBar progress(packageSize - stubSize, options.quiet);
  for (const BookFile& file : scan.files) {
    std::ifstream in(file.path, std::ios::binary);
    if (!in) throw Refusal("cannot open " + Shown(file.path));
    // The package limit checked above, below 2 GiB by its message, bounds each single file too, so
    // the narrowing loses nothing.
    const auto length = static_cast<int32_t>(file.size);
    writer.BeginEntry(file.name, length);
    hasher.BeginEntry(file.name, length);
    CopyBytes(in, file.size, file.path, &writer, &hasher, nullptr, buffer, &progress, interrupt);
    // CopyBytes stops at the scanned size, so one more readable byte shows that the file grew;
    // without this test the package would carry a truncated copy.
    if (in.peek() != std::char_traits<char>::eof()) {
      throw Refusal(Shown(file.path) + " grew while it was being packed");
    }
    writer.SetEntryKey(hasher.EndEntry());
  }
  // The computed id depends on the hashed entries, so it is asked for only after the loop; an id
  // given in the options takes its place.
  const std::string bookId = options.bookId.value_or(hasher.BookId());
  writer.Finish({bookId, mainFile, static_cast<uint8_t>(options.runDirect ? 1 : 0)});
  // The copy loop looks for an interrupt only before each chunk, so this catches one that came
  // during the last chunk or Finish, before the output is committed.
  interrupt.ThrowIfInterrupted();
  output.Commit();
  if (!options.quiet) {
    std::cout << "wrote " << Shown(options.output) << ": " << scan.files.size() << " files, "
              << writer.Position() << " bytes, book id " << bookId << ", main file " << mainFile
              << '\n';
  }
  return 0;
}

}  // namespace bookpack
