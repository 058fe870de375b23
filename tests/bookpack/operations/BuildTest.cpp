// Building a book through the library: the sample book, byte-exact layout, determinism, every
// refusal leaving nothing behind, the warnings, the stub folders, and a stop asked through
// the observer.
#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "tests/bookpack/ExpectedPackage.h"
#include "tests/bookpack/RecordingObserver.h"
#include "tools/bookpack/book/FindingReport.h"
#include "tools/bookpack/book/NameRules.h"
#include "tools/bookpack/io/Refusal.h"
#include "tools/bookpack/operations/BuildBook.h"
#include "tools/bookpack/operations/ListBook.h"
#include "tools/bookpack/operations/VerifyBook.h"

namespace bookpack::testing {
namespace {

using book::testing::TestBook;

// One build: what it wrote, or the refusal's message, and what the observer was told.
struct BuildRun {
  // Set when BuildBook returns and empty after a refusal, so tests check it before they read
  // through it.
  std::optional<BuiltBook> built;
  // Stays empty when the build goes through, which is why an empty Said() means neither a finding
  // nor a refusal.
  std::string refusal;
  // Kept in the run rather than passed by reference, so that what was reported before a refusal
  // can still be read after it.
  RecordingObserver observer;
  // Everything the publisher would read about it: the findings, then the refusal.
  std::string Said() const { return observer.Lines() + refusal; }
};

// Runs one build and turns a Refusal into data that a test can compare. Any exception that is not
// a Refusal passes through and fails the test that called it. The observer comes by value, so a
// caller can hand over one with settings already made.
BuildRun Build(const BuildOptions& options, RecordingObserver observer = {}) {
  BuildRun run;
  run.observer = std::move(observer);
  try {
    // The parameter has been moved from by now; the run's own observer must be the one passed, or
    // its records would be lost to the caller.
    run.built = BuildBook(options, run.observer);
  } catch (const Refusal& e) {
    run.refusal = e.what();
  }
  return run;
}

// Reads the names back out of the finished package through ListBook and keeps them in the order of
// its table. A comparison with this list therefore checks the order of the entries as well as
// their names.
std::vector<std::string> PackedNames(const fs::path& book) {
  std::vector<std::string> names;
  for (const book::TEntryHead& e : ListBook(book, false).report.audit.entries)
    names.push_back(e.Name);
  return names;
}

// Gives each test its own scratch folder holding a small launcher, stub.exe, whose bytes stay at
// hand in stub_ for building the expected package. The output goes to a subfolder of its own,
// apart from the inputs.
class BuildTest : public ::testing::Test {
 protected:
  // The out folder has to be made here: a build refuses an output whose folder is missing instead
  // of creating it.
  void SetUp() override {
    stub_ = MinimalLauncher();
    WriteBytes(scratch_ / "stub.exe", stub_);
    fs::create_directories(scratch_ / "out");
  }
  // The smallest set of options that builds: a book folder, index.html as its main file, a
  // launcher named inside the scratch folder, and the common output path. Tests change single
  // fields on the copy they get.
  BuildOptions Options(const fs::path& book, const std::string& stub = "stub.exe") const {
    BuildOptions options;
    options.bookFolder = book;
    options.mainFile = "index.html";
    options.launcher = scratch_ / stub;
    options.output = Output();
    return options;
  }
  // Nothing but the output is ever put in this folder, so an empty listing of it shows that a
  // refused build left neither a book nor a temporary file beside it.
  fs::path Output() const { return scratch_ / "out" / "book.exe"; }

  ScratchFolder scratch_;
  Bytes stub_;
};

TEST_F(BuildTest, SampleBookListsEveryFileWithItsSize) {
  BuildOptions options = Options(SAMPLE_BOOK);
  options.strict = true;
  const BuildRun run = Build(options);
  ASSERT_TRUE(run.built) << run.Said();
  EXPECT_EQ(run.Said(), "");  // the sample book draws no finding, and passes strict
  EXPECT_EQ(run.observer.checkedCalls, 1);
  EXPECT_EQ(FindingCounts(run.built->findings, "index.html"), "0 problems, 0 warnings");
  // The reported size is that of the whole file, launcher included, not just of the part that was
  // added to it.
  EXPECT_EQ(run.built->size, static_cast<int64_t>(fs::file_size(Output())));
  const BookListing listing = ListBook(Output(), false);
  ASSERT_TRUE(listing.Complete());
  EXPECT_EQ(listing.report.audit.header->MainFileName, "index.html");
  EXPECT_EQ(listing.report.audit.header->RunDirectByte, 0);
  // The table starts right where the launcher's bytes end, and its offset counts from the start of
  // the file.
  EXPECT_EQ(listing.report.audit.header->TableOffset, static_cast<int64_t>(stub_.size()));
  std::vector<std::string> packed;
  for (const book::TEntryHead& entry : listing.report.audit.entries) {
    packed.push_back(entry.Name);
    EXPECT_EQ(static_cast<uintmax_t>(entry.DataLength),
              fs::file_size(OnDisk(SAMPLE_BOOK, entry.Name)))
        << entry.Name;
  }
  std::vector<std::string> onDisk;
  for (const auto& e : fs::recursive_directory_iterator(SAMPLE_BOOK)) {
    if (!e.is_regular_file()) continue;
    // Packed names are relative to the book folder and use a backslash between folders, so the
    // path found on disk is brought to that form before comparing.
    std::string name = e.path().lexically_relative(SAMPLE_BOOK).generic_string();
    std::replace(name.begin(), name.end(), '/', '\\');
    onDisk.push_back(name);
  }
  // A directory walk has no set order, so this list is sorted. The packed list is deliberately
  // not: the package itself must hold its entries in byte order, where capitals come before small
  // letters, as in "Zebra.css" before "index.html".
  std::sort(onDisk.begin(), onDisk.end());
  EXPECT_EQ(packed, onDisk);
  EXPECT_EQ(run.built->fileCount, onDisk.size());
  EXPECT_LT(fs::file_size(Output()), 200u * 1024);
  EXPECT_TRUE(VerifyBook(Output(), {}).Clean());
}

TEST_F(BuildTest, LayoutMatchesTheFormatWriterByteForByte) {
  WriteBook(scratch_ / "book", FixtureBook());
  struct Case {
    std::string label;
    bool runDirect;
    // Without a value the build finds an id by itself, and the expected package is likewise asked
    // for without one. With a value, that id must come out in the bytes and in the result.
    std::optional<std::string> id;
  };
  const std::vector<Case> cases = {
      {"none", false, std::nullopt},
      {"run direct", true, std::nullopt},
      {"id", false, "0123456789abcdef0123456789abcdef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BuildOptions options = Options(scratch_ / "book");
    options.runDirect = c.runDirect;
    options.bookId = c.id;
    const BuildRun run = Build(options);
    ASSERT_TRUE(run.built) << run.Said();
    // The whole file is compared, launcher first, so a shifted offset, a wrong length or a stray
    // byte anywhere makes the test fail.
    EXPECT_EQ(ReadBytes(Output()),
              ExpectedPackage(stub_, FixtureBook(), "index.html", c.runDirect, c.id));
    if (c.id) {
      EXPECT_EQ(run.built->bookId, *c.id);
    }
  }
}

// Files are read in pieces of 1 MiB, small ones gathered several to a buffer beside their
// names, and written from there with many pieces to a system call: sizes on either side of a
// piece, a name too long to sit beside a nearly full piece, enough small files to fill
// several buffers, and more tiny files in one buffer than one call takes must all come out
// byte for byte.
TEST_F(BuildTest, FilesAroundTheReadPieceSizeKeepTheirBytes) {
  constexpr size_t kMiB = size_t{1} << 20;
  // Fills a file so that misplaced bytes show. The first term repeats after 256 bytes, and the
  // shift adds one more every 2048 bytes. With seed 2, byte 0 is 14, byte 1 is 145, byte 256 is 14
  // again, and byte 2048 is 15. The seed sets neighbouring files apart.
  auto pattern = [](size_t size, unsigned seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
      bytes[i] = static_cast<unsigned char>((i * 131 + seed * 7 + (i >> 11)) & 0xFF);
    return bytes;
  };
  const std::vector<FixtureFile> fixture = FixtureBook();
  // The main file is borrowed from the fixture book so that this one has a proper index.html; the
  // large files are made up around it.
  const auto page = std::find_if(fixture.begin(), fixture.end(),
                                 [](const FixtureFile& f) { return f.name == "index.html"; });
  // The iterator is dereferenced just below, so the test must end here if the fixture has no such
  // page.
  ASSERT_NE(page, fixture.end());
  // The sizes run from 1,048,575 to 1,048,577 bytes around one piece, then 2,621,440 bytes, which
  // is two full pieces and a half. The last file has a name of 148 characters and 1,048,526 bytes,
  // so name and data together exceed 1 MiB although the data alone does not.
  std::vector<FixtureFile> files = {
      *page,
      {"big\\just-under.bin", pattern(kMiB - 1, 2)},
      {"big\\exactly.bin", pattern(kMiB, 3)},
      {"big\\just-over.bin", pattern(kMiB + 1, 4)},
      {"big\\several.bin", pattern(5 * kMiB / 2, 5)},
      {"big\\" + std::string(140, 'n') + ".bin", pattern(kMiB - 50, 6)},
  };
  // The sizes spread over 1 to 6000 bytes without repeating: 1, then 978, then 1955 and so on,
  // about 2 MB in all. Counting the names from 1000 keeps them at four digits, so they sort in the
  // order they are made.
  for (unsigned i = 0; i < 700; ++i) {
    files.push_back(
        {"small\\f" + std::to_string(1000 + i) + ".txt", pattern(1 + (i * 977) % 6000, 10 + i)});
  }
  // These 1500 files hold 1 to 40 bytes, some 30 KB together, so the count of pieces is the limit
  // they meet and not the size of a buffer. Linux takes at most 1024 pieces in one gathered write,
  // which they exceed.
  for (unsigned i = 0; i < 1500; ++i) {
    files.push_back({"tiny\\t" + std::to_string(1000 + i), pattern(1 + i % 40, i)});
  }
  WriteBook(scratch_ / "book", files);
  const BuildRun run = Build(Options(scratch_ / "book"));
  ASSERT_TRUE(run.built) << run.Said();
  EXPECT_EQ(ReadBytes(Output()), ExpectedPackage(stub_, files, "index.html", false));
}

TEST_F(BuildTest, SameBookGivesSameBytesWhateverTheCreationOrder) {
  std::vector<FixtureFile> files = FixtureBook();
  WriteBook(scratch_ / "first", files);
  // Writing the same files in the opposite order may make the file system list them differently;
  // the package must not depend on that.
  std::reverse(files.begin(), files.end());
  WriteBook(scratch_ / "second", files);
  ASSERT_TRUE(Build(Options(scratch_ / "first")).built);
  // Taken as a copy now, because each later build writes to the same output path.
  const Bytes first = ReadBytes(Output());
  // The same folder built a second time must match too, which rules out a clock time or a random
  // id in the bytes.
  ASSERT_TRUE(Build(Options(scratch_ / "first")).built);
  EXPECT_EQ(ReadBytes(Output()), first);
  ASSERT_TRUE(Build(Options(scratch_ / "second")).built);
  EXPECT_EQ(ReadBytes(Output()), first);
  // A changed byte gives another book id.
  WriteText(scratch_ / "second" / "Zebra.css", "body { color: white }");
  ASSERT_TRUE(Build(Options(scratch_ / "second")).built);
  EXPECT_NE(ReadBytes(Output()), first);
}

TEST_F(BuildTest, ReplacesAnOlderOutput) {
  WriteBook(scratch_ / "book", FixtureBook());
  // A plain text file is enough here: the build does not ask whether what it replaces was a book.
  WriteText(Output(), "an older book");
  ASSERT_TRUE(Build(Options(scratch_ / "book")).built);
  EXPECT_EQ(ReadBytes(Output()), ExpectedPackage(stub_, FixtureBook(), "index.html", false));
  // Exactly one name is left, so the temporary file has gone as well as the older content.
  EXPECT_EQ(Listing(scratch_ / "out"), std::vector<std::string>{"book.exe"});
}

// One book that must be refused. The fields with defaults stand last, so that most rows of the
// table need just a label, the files and a message.
struct RefusalCase {
  std::string label;
  std::vector<FixtureFile> files;  // written into the book folder ("\" as separator)
  std::string message;             // expected among the findings or in the refusal
  // Runs before the files are written, and a row replaces it when the file list cannot say what is
  // needed: a folder that must not exist, an empty folder, or a name with a real backslash in it,
  // which the list would take as a separator.
  std::function<void(const fs::path&)> prepare = [](const fs::path& book) {
    fs::create_directories(book);
  };
  std::string stub = "stub.exe";  // in the scratch folder
};

Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }
// A page with the tag that the checks look for, so that these books are refused for the fault
// under test and no warning about an old mode gets in between.
const Bytes kPage = Text("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">");

TEST_F(BuildTest, RefusesWithAMessageAndLeavesNothingBehind) {
  // At 201 characters the name alone is shorter than 259, so this row also shows that the limit
  // counts more than the path inside the book.
  const std::string longName(201, 'x');
  // The messages are fragments, searched for in the findings and the refusal together, since some
  // faults are reported as findings and others straight in the refusal.
  const std::vector<RefusalCase> cases = {
      {"missing folder", {}, "no such book folder", [](const fs::path&) {}},
      {"no files",
       {},
       "holds no files",
       [](const fs::path& book) { fs::create_directories(book / "empty-folder"); }},
      {"main file absent", {{"other.html", kPage}}, "index.html: the main file is not among"},
      {"empty main file",
       {{"index.html", {}}, {"a.html", kPage}},
       "index.html: the main file is empty"},
      {"question mark",
       {{"index.html", kPage}, {"what?.html", kPage}},
       "what?.html: holds the character '?'"},
      {"star", {{"index.html", kPage}, {"a*b.png", kPage}}, "holds the character '*'"},
      {"device name",
       {{"index.html", kPage}, {"CON.txt", kPage}},
       "reserved device name \"CON.txt\""},
      {"device folder",
       {{"index.html", kPage}, {"lpt1\\a.png", kPage}},
       "reserved device name \"lpt1\""},
      {"trailing dot", {{"index.html", kPage}, {"notes.", kPage}}, "ends in a dot or a space"},
      {"trailing space",
       {{"index.html", kPage}, {"pics \\a.png", kPage}},
       "\"pics \", which ends in a dot or a space"},
      {"case collision",
       {{"index.html", kPage}, {"Page.html", kPage}, {"page.html", kPage}},
       "only in letter case"},
      {"file and folder",
       {{"index.html", kPage}, {"Img", kPage}, {"img\\a.png", kPage}},
       "needs a folder of that name"},
      {"path too long", {{"index.html", kPage}, {longName, kPage}}, "over the 259"},
      {"backslash inside",
       {{"index.html", kPage}},
       "inside a file or folder name",
       [](const fs::path& book) { WriteBytes(book / "a\\b.html", kPage); }},
      {"not ascii",
       {{"index.html", kPage}},
       "caf\xc3\xa9.html: holds \"\xc3\xa9\" (U+00E9); a book's file and folder names may hold "
       "only printable ASCII",
       [](const fs::path& book) { WriteBytes(book / "caf\xc3\xa9.html", kPage); }},
      {"control character",
       {{"index.html", kPage}, {"tab\there.html", kPage}},
       "holds the control character U+0009"},
      {"missing stub",
       {{"index.html", kPage}},
       "missing.exe: launcher stub not found",
       [](const fs::path& book) { fs::create_directories(book); },
       "missing.exe"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The loop variable is a reference into the vector, so the distance from its start is the
    // row's index. It gives each row a folder of its own, and no file of one row can spoil the
    // next.
    const fs::path book = scratch_ / ("book-" + std::to_string(&c - cases.data()));
    // Has to come before the files: the row for a missing folder does nothing here and lists no
    // files, so its folder is never made.
    c.prepare(book);
    for (const FixtureFile& f : c.files) WriteBytes(OnDisk(book, f.name), f.data);
    const BuildRun run = Build(Options(book, c.stub));
    EXPECT_FALSE(run.built);
    EXPECT_NE(run.Said().find(c.message), std::string::npos) << run.Said();
    // No progress at all means that the refusal came before any part of the package was reported
    // as written.
    EXPECT_TRUE(run.observer.progress.empty());
    EXPECT_TRUE(Listing(scratch_ / "out").empty());
  }
}

TEST_F(BuildTest, RefusesA2GiBPackageBeforeWritingAnything) {
  fs::create_directories(scratch_ / "big");
  WriteBytes(scratch_ / "big" / "index.html", kPage);
  {  // sparse: takes no disk space, and the size check must come before any reading
    std::ofstream touch(scratch_ / "big" / "movie.bin");
  }
  // The film gets 2,147,482,548 bytes, 1100 short of 2 GiB. By itself it would pass; the launcher,
  // the table and the page carry the total over the limit, so the check must add up the whole
  // package.
  fs::resize_file(scratch_ / "big" / "movie.bin", (int64_t{1} << 31) - 1100);
  const BuildRun run = Build(Options(scratch_ / "big"));
  EXPECT_FALSE(run.built);
  EXPECT_NE(run.refusal.find("must stay below 2 GiB"), std::string::npos) << run.refusal;
  EXPECT_TRUE(Listing(scratch_ / "out").empty());
}

TEST_F(BuildTest, WarnsButBuildsForAnOldModePageAndADirectOpfBook) {
  struct Case {
    std::string main;
    Bytes data;
    bool runDirect;
    std::string warning;
  };
  // The second row has its extension in capitals and must still be treated as a page. The third
  // needs runDirect set, as its warning is about an .opf main file opened directly.
  const std::vector<Case> cases = {
      {"index.html", Text("<html><head><title>old</title></head></html>"), false,
       "add this line to its <head>: <meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">"},
      {"Book.XHTML", Text("<html/>"), false, "has no X-UA-Compatible meta tag"},
      {"book.opf", Text("<package/>"), true, "is an .opf book"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.main);
    const fs::path book = scratch_ / ("warn-" + std::to_string(&c - cases.data()));
    WriteBytes(book / c.main, c.data);
    BuildOptions options = Options(book);
    options.mainFile = c.main;
    options.runDirect = c.runDirect;
    const BuildRun run = Build(options);
    EXPECT_TRUE(run.built) << run.Said();
    // The severity word stands in front of the file's name, so this one search checks that the
    // finding is a mere warning and that it names the right file.
    EXPECT_NE(run.Said().find("degrades: " + c.main), std::string::npos) << run.Said();
    EXPECT_NE(run.Said().find(c.warning), std::string::npos) << run.Said();
    EXPECT_TRUE(fs::exists(Output()));
  }
}

// Page findings are warnings: the book is built, byte for byte as without them, unless
// strict refuses it for a finding that breaks a page; one that only degrades passes.
TEST_F(BuildTest, PageWarningsBuildTheSameBytesAndStrictRefusesWhatBreaks) {
  // One finding that breaks (the script outside the book), one that degrades on the main page (the
  // image from the web), and one on the second page, whose tag sits in a comment. The link to the
  // publisher is there to draw nothing.
  const std::vector<FixtureFile> files = {
      {"index.html",
       Text("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">"
            "<script src=\"../../lib/turn.js\"></script><img src=\"https://img.example/a.png\">"
            "<a href=\"https://example.org/\">publisher</a>")},
      {"pages\\one.html",
       Text("<html><!-- <meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\"> --></html>")},
  };
  WriteBook(scratch_ / "book", files);
  BuildRun run = Build(Options(scratch_ / "book"));
  ASSERT_TRUE(run.built) << run.Said();
  // The findings must leave no trace in the package: it equals the one expected from the files
  // alone.
  EXPECT_EQ(ReadBytes(Output()), ExpectedPackage(stub_, files, "index.html", false, std::nullopt));
  const std::string breaking =
      "breaks: index.html: <script src=\"../../lib/turn.js\"> leads out of the book folder";
  const std::vector<std::string> degrading = {
      "degrades: index.html: <img src=\"https://img.example/a.png\"> is fetched from the web",
      "degrades: pages\\one.html: has its X-UA-Compatible meta tag only inside a comment"};
  const std::string lines = run.observer.Lines();
  EXPECT_EQ(lines.find(breaking), 0u) << "what breaks comes first: " << lines;
  for (const std::string& w : degrading) EXPECT_NE(lines.find(w), std::string::npos) << lines;
  // Three lines for three findings, so the ordinary link to another site was not reported.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3) << lines;
  // The counts by severity, and what the main page's reader sees.
  EXPECT_EQ(FindingCounts(run.built->findings, "index.html"),
            "0 problems, 3 warnings (breaks: 1, degrades: 2); readers will see a blank or broken "
            "book: on its main page index.html, <script src=\"../../lib/turn.js\"> leads out of "
            "the book folder, where the reader has no such file");

  // The build above left a book here; without removing it, the empty listing after the strict
  // refusal could not hold.
  fs::remove(Output());
  BuildOptions strict = Options(scratch_ / "book");
  strict.strict = true;
  run = Build(strict);
  EXPECT_FALSE(run.built);
  // The refusal gives just a count, so the publisher learns which page is meant from the finding,
  // which must be reported even though nothing is built.
  EXPECT_NE(run.observer.Lines().find(breaking), std::string::npos) << run.Said();
  EXPECT_EQ(run.refusal,
            "--strict: 1 finding breaks a page in the reader's window; nothing was written");
  EXPECT_TRUE(Listing(scratch_ / "out").empty());

  // Only what degrades: strict builds it, and says what it found.
  WriteText(scratch_ / "book" / "index.html",
            "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\"><img "
            "src=\"https://img.example/a.png\"><img src=\"gone.png\">");
  run = Build(strict);
  ASSERT_TRUE(run.built) << run.Said();
  for (const std::string& w : degrading)
    EXPECT_NE(run.observer.Lines().find(w), std::string::npos) << run.Said();
  // The three are the image from the web, the missing gone.png and the commented tag on the second
  // page. A missing image counts as degrading, which is why strict lets this book through.
  EXPECT_EQ(FindingCounts(run.built->findings, "index.html"),
            "0 problems, 3 warnings (breaks: 0, degrades: 3)");
  EXPECT_TRUE(fs::exists(Output()));
}

// Without a launcher named, the product stub is taken from the first stub folder holding one;
// with none, the refusal names every place looked at.
TEST_F(BuildTest, TakesTheStubFromTheFirstStubFolderHoldingOne) {
  WriteBook(scratch_ / "book", FixtureBook());
  BuildOptions options = Options(scratch_ / "book");
  // Options() names a launcher, and a named one would be used; it has to be cleared for the stub
  // folders to be searched.
  options.launcher.reset();
  // Neither folder exists yet. That is no error of its own: the search goes on, and the refusal
  // lists both places in the order they were tried.
  options.stubFolders = {scratch_ / "first", scratch_ / "second"};
  BuildRun run = Build(options);
  EXPECT_FALSE(run.built);
  EXPECT_EQ(run.refusal, "no launcher stub found (looked at " +
                             (scratch_ / "first" / "launcher.exe").string() + ", " +
                             (scratch_ / "second" / "launcher.exe").string() +
                             "); give one with --launcher STUB.exe");
  // A launcher for another machine type, so that the reported kind shows which file was picked.
  const Bytes other = MinimalLauncher({.machine = 0x8664});
  WriteBytes(scratch_ / "second" / "launcher.exe", stub_);
  WriteBytes(scratch_ / "second" / "launcher-x64.exe", other);  // never taken by itself
  run = Build(options);
  ASSERT_TRUE(run.built) << run.Said();
  EXPECT_EQ(run.built->stub, scratch_ / "second" / "launcher.exe");
  EXPECT_EQ(ReadBytes(Output()), ExpectedPackage(stub_, FixtureBook(), "index.html", false));
  // The second folder still holds its launcher, so the result below can come only from the order
  // of the folders.
  WriteBytes(scratch_ / "first" / "launcher.exe", other);
  run = Build(options);
  ASSERT_TRUE(run.built) << run.Said();
  EXPECT_EQ(run.built->stub, scratch_ / "first" / "launcher.exe");
  // The file is called plain launcher.exe, so the 64-bit kind must have been read from its header
  // and not from its name.
  EXPECT_EQ(run.built->stubKind, "64-bit launcher 1.2.3.4");
}

// The output replaces whatever stands at its path; the book's own files and the launcher
// must never be that.
TEST_F(BuildTest, RefusesAnOutputThatWouldHitAnInput) {
  WriteBook(scratch_ / "book", FixtureBook());
  // Kept from before the builds, to show afterwards that a refused build has not touched the page
  // it was pointed at.
  const Bytes page = ReadBytes(scratch_ / "book" / "index.html");
  struct Case {
    fs::path output;
    std::string message;
  };
  // The third path begins in the out folder but leads through ".." into the book, so comparing the
  // paths as written would miss it. The second names a file that does not exist yet: the place
  // counts, not whether something would be overwritten.
  const std::vector<Case> cases = {
      {scratch_ / "book" / "index.html", "lies inside the book folder"},
      {scratch_ / "book" / "pages" / "new.exe", "lies inside the book folder"},
      {scratch_ / "out" / ".." / "book" / "book.exe", "lies inside the book folder"},
      {scratch_ / "stub.exe", "is the launcher stub"},
      {"-", "cannot be written to standard output"},
      {scratch_ / "out", "is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    BuildOptions options = Options(scratch_ / "book");
    options.output = c.output;
    const BuildRun run = Build(options);
    EXPECT_FALSE(run.built);
    EXPECT_NE(run.refusal.find(c.message), std::string::npos) << run.refusal;
    EXPECT_EQ(ReadBytes(scratch_ / "book" / "index.html"), page);
    EXPECT_EQ(ReadBytes(scratch_ / "stub.exe"), stub_);
    EXPECT_EQ(Listing(scratch_ / "book").size(), 8u);  // the five files and three folders
    EXPECT_FALSE(fs::exists(scratch_ / "-"));
  }
}

TEST_F(BuildTest, RefusesAFileThatIsNoLauncher) {
  // Its front part is a launcher that would be accepted by itself, so what gets the file refused
  // is the book behind it.
  TestBook carrier;
  carrier.prefix = MinimalLauncher();
  struct Case {
    std::string label;
    Bytes stub;
    std::string message;
  };
  // From the fifth row on, one header field at a time is changed in an otherwise usable launcher.
  // 0x2102 includes the flag 0x2000 that marks a DLL in the PE format, and subsystem 3 is a
  // console program, where a windowed one has 2.
  const std::vector<Case> cases = {
      {"empty file", {}, "it is empty"},
      {"web page", book::testing::ToBytes("<html><body>not a program</body></html>"),
       "it is not a Windows executable (it does not begin with \"MZ\")"},
      {"no PE header", book::testing::ToBytes("MZ and nothing more, not even a PE header"),
       "no PE header"},
      {"book", KeyedPackage(carrier), "already carries a book"},
      {"ARM executable", MinimalLauncher({.machine = 0x01C4}), "for machine 0x01C4"},
      {"DLL", MinimalLauncher({.characteristics = 0x2102}), "is a DLL"},
      {"console program", MinimalLauncher({.subsystem = 3}), "not a windowed Windows program"},
  };
  WriteBook(scratch_ / "book", FixtureBook());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteBytes(scratch_ / "wrong.exe", c.stub);
    const BuildRun run = Build(Options(scratch_ / "book", "wrong.exe"));
    EXPECT_FALSE(run.built);
    // Found at position 0, so the message opens with the full path of the file the user gave,
    // before any reason.
    EXPECT_EQ(
        run.refusal.find((scratch_ / "wrong.exe").string() + " cannot serve as the launcher: "), 0u)
        << run.refusal;
    EXPECT_NE(run.refusal.find(c.message), std::string::npos) << run.refusal;
    EXPECT_TRUE(Listing(scratch_ / "out").empty());
  }
  // Both launchers serve, and the result says which one was used.
  for (const auto& [machine, kind] :
       {std::pair{uint16_t{0x014C}, "32-bit"}, std::pair{uint16_t{0x8664}, "64-bit"}}) {
    WriteBytes(scratch_ / "right.exe", MinimalLauncher({.machine = machine}));
    const BuildRun run = Build(Options(scratch_ / "book", "right.exe"));
    ASSERT_TRUE(run.built) << run.Said();
    EXPECT_EQ(run.built->stubKind, std::string(kind) + " launcher 1.2.3.4");
    EXPECT_EQ(run.built->stub, scratch_ / "right.exe");
  }
}

TEST_F(BuildTest, MessagesNameTheUsersPathAndTheSystemsReason) {
  WriteBook(scratch_ / "book", FixtureBook());
  // All else is in order here, so the missing output folder is the one thing that can fail.
  BuildOptions options = Options(scratch_ / "book");
  options.output = scratch_ / "no-such-folder" / "book.exe";
  const BuildRun run = Build(options);
  EXPECT_FALSE(run.built);
  // The path in the message is the one the user asked for, not that of the temporary file that is
  // opened beside it first.
  EXPECT_EQ(run.refusal,
            "cannot create " + options.output.string() + ": No such file or directory");
}

// The book is a program: it keeps the launcher's permission bits, as a copy would.
TEST_F(BuildTest, OutputKeepsTheLaunchersMode) {
  WriteBook(scratch_ / "book", FixtureBook());
  // The mask takes away write permission for group and others, which none of the three modes
  // grants, so each must come out unchanged. Under a mask of 077, for example, 0755 would arrive
  // as 0700. The earlier mask is kept and put back at the end.
  const mode_t mask = umask(022);
  for (const fs::perms mode : {fs::perms(0755), fs::perms(0750), fs::perms(0644)}) {
    fs::permissions(scratch_ / "stub.exe", mode);
    // Makes sure that the mode checked below belongs to a newly made file and not to the output of
    // the round before.
    fs::remove(Output());
    ASSERT_TRUE(Build(Options(scratch_ / "book")).built);
    EXPECT_EQ(fs::status(Output()).permissions(), mode) << std::oct << static_cast<int>(mode);
  }
  umask(mask);
}

TEST_F(BuildTest, LeavesOutJunkAndWhatThePublisherExcludes) {
  const std::vector<FixtureFile> junk = {
      {".git\\HEAD", Text("ref")},
      {".git\\objects\\ab\\cd", Text("blob")},
      {".svn\\entries", Text("12")},
      {"pages\\.hg\\store", Text("x")},
      {"CVS\\Root", Text("x")},
      {".DS_Store", Text("x")},
      {"pages\\._one.html", Text("x")},
      {"Thumbs.db", Text("x")},
      {"images\\THUMBS.DB", Text("x")},
      {"desktop.ini", Text("x")},
      {"index.html~", Text("x")},
      {".index.html.swp", Text("x")},
      {"#index.html#", Text("x")},
      {".#index.html", Text("x")},
      {".htaccess", Text("x")},
      {"drafts\\new.html", Text("x")},
      {"images\\art\\cover.psd", Text("x")},
      {"pages\\old\\a\\b.html", Text("x")},
  };
  std::vector<std::string> book;
  // The fixture's own names are the base of every expected list; a row adds what its options let
  // in besides.
  for (const FixtureFile& f : FixtureBook()) book.push_back(f.name);
  WriteBook(scratch_ / "book", FixtureBook());
  // Written into the same folder as the real book, so that good and unwanted files stand side by
  // side in pages and images.
  WriteBook(scratch_ / "book", junk);
  struct Case {
    std::vector<std::string> excludes;
    bool includeHidden;
    std::vector<std::string> alsoPacked;
    // A selection, not the full list: each line given must be among those reported, and others may
    // be there too. The exact check is the one on the packed names.
    std::vector<std::string> leftOut;  // "name (reason)"
    std::string warning = "";          // among the findings
  };
  // The rows leave out the same drafts through different spellings: with and without outer
  // slashes, with wildcards or a plain folder path, with either slash. A folder left out as a
  // whole is reported once, with a backslash at its end, not file by file. Keeping hidden files
  // brings back .htaccess, but not version control or system files.
  const std::vector<Case> cases = {
      {{"drafts", "*.psd", "pages/old/**"},
       false,
       {},
       {".git\\ (version control)", "pages\\.hg\\ (version control)", "CVS\\ (version control)",
        "images\\THUMBS.DB (system file)", "#index.html# (editor backup)",
        ".htaccess (hidden; --include-hidden keeps it)", "drafts\\ (--exclude drafts)",
        "images\\art\\cover.psd (--exclude *.psd)", "pages\\old\\a\\ (--exclude pages/old/**)"}},
      {{"/drafts/", "images/*/*.psd", "pages/old"},
       true,
       {".htaccess"},
       {".git\\ (version control)", ".DS_Store (system file)"}},
      // "\\" as the tool prints names; a pattern that leaves nothing out is named
      {{"drafts", "*.psd", "pages\\old\\**", "*.PSDX"},
       false,
       {},
       {"pages\\old\\a\\ (--exclude pages\\old\\**)"},
       "degrades: --exclude *.PSDX: matches no file or folder of the book"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.excludes[0]);
    BuildOptions options = Options(scratch_ / "book");
    options.excludes = c.excludes;
    options.includeHidden = c.includeHidden;
    const BuildRun run = Build(options);
    ASSERT_TRUE(run.built) << run.Said();
    std::vector<std::string> expected = book;
    expected.insert(expected.end(), c.alsoPacked.begin(), c.alsoPacked.end());
    // The added names were put at the end, while the package is in byte order; ".htaccess", for
    // one, belongs before any name that starts with a letter.
    std::sort(expected.begin(), expected.end());
    // Compares the complete list, so one unwanted file that slipped in, or one page wrongly left
    // out, fails the row.
    EXPECT_EQ(PackedNames(Output()), expected);
    std::vector<std::string> leftOut;
    for (const LeftOut& l : run.built->leftOut) leftOut.push_back(l.name + " (" + l.reason + ")");
    for (const std::string& line : c.leftOut) {
      EXPECT_NE(std::find(leftOut.begin(), leftOut.end(), line), leftOut.end()) << line;
    }
    // Rows without a warning must have none about patterns at all, which shows that each of their
    // patterns matched something.
    if (c.warning.empty()) {
      EXPECT_EQ(run.observer.Lines().find("--exclude"), std::string::npos) << run.Said();
    } else {
      EXPECT_NE(run.observer.Lines().find(c.warning), std::string::npos) << run.Said();
    }
  }
}

// An empty file is left out with one warning (grouped with the others), and a page naming it
// gets the missing-file finding; errors come first, in the book's order, before every warning.
TEST_F(BuildTest, EmptyFilesAreLeftOutAndErrorsComeFirstInTheBooksOrder) {
  std::vector<FixtureFile> files = {
      {"index.html", Text("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\"><img "
                          "src=\"images/e0.png\">")}};
  // Five of them, because findings of one kind are cut off after three: the report shows e0 to e2
  // and then speaks of 2 more.
  for (int i = 0; i < 5; ++i) files.push_back({"images\\e" + std::to_string(i) + ".png", {}});
  WriteBook(scratch_ / "book", files);
  BuildRun run = Build(Options(scratch_ / "book"));
  ASSERT_TRUE(run.built) << run.Said();
  EXPECT_EQ(PackedNames(Output()), std::vector<std::string>{"index.html"});
  // The whole text is compared, order and grouping included. Lines and columns count from 1: the
  // meta tag takes the first 53 characters of the page, so the image tag starts in column 54.
  EXPECT_EQ(run.observer.Lines(),
            "degrades: images\\e0.png: is empty, and a package cannot carry an empty file: it is "
            "left out\n"
            "degrades: images\\e1.png: is empty, and a package cannot carry an empty file: it is "
            "left out\n"
            "degrades: images\\e2.png: is empty, and a package cannot carry an empty file: it is "
            "left out\n"
            "degrades: ... and 2 more findings of this kind (empty-file)\n"
            "degrades: index.html: <img src=\"images/e0.png\"> names \"images\\e0.png\", which is "
            "not a file of the book (it is empty, and a package cannot carry an empty file: give "
            "it its content) (line 1, column 54)\n");

  // Two refused names: both errors first, in the book's order, and the warnings after them.
  WriteBytes(scratch_ / "book" / "b?.html", Text("x"));
  // Made after the file starting with "b", so the order expected below comes from the names and
  // not from when the files were written.
  WriteBytes(scratch_ / "book" / "a*.html", Text("x"));
  // The build above succeeded and left its book; it has to go for the last check to say anything
  // about the refused one.
  fs::remove(Output());
  run = Build(Options(scratch_ / "book"));
  EXPECT_FALSE(run.built);
  EXPECT_EQ(run.refusal, "the book was refused; nothing was written");
  const std::string lines = run.observer.Lines();
  const size_t a = lines.find("error: a*.html");
  const size_t b = lines.find("error: b?.html");
  const size_t warning = lines.find("degrades: ");
  // A search that finds nothing gives the largest possible value, so a missing first or second
  // error makes one of these two comparisons fail. A missing warning would slip through them,
  // hence the separate check after them.
  EXPECT_LT(a, b) << lines;
  EXPECT_LT(b, warning) << lines;
  EXPECT_NE(warning, std::string::npos) << lines;
  EXPECT_FALSE(fs::exists(Output()));
}

// The observer hears of every piece written, and the last report is the whole; asked to stop
// at any question, the work ends with Interrupted and leaves no file, not even a temporary
// one. The first question comes before the checks read a page, the last after the package
// is whole, before it is renamed into place.
TEST_F(BuildTest, ProgressReachesTheTotalAndAStopLeavesNothingBehind) {
  std::vector<FixtureFile> files = FixtureBook();
  // At 3 MiB the file takes several read pieces, so there are points in the middle of writing at
  // which the build can be stopped.
  files.push_back({"big.bin", Bytes(3 << 20, 0x5A)});  // several questions on the way
  WriteBook(scratch_ / "book", files);
  const BuildRun run = Build(Options(scratch_ / "book"));
  ASSERT_TRUE(run.built) << run.Said();
  const auto& progress = run.observer.progress;
  // The check on the report before the last one needs two entries, or its index would wrap around.
  ASSERT_GE(progress.size(), 2u);
  const int64_t total = progress.back().second;
  EXPECT_EQ(progress.back().first, total);
  // The total covers what is added behind the launcher; the launcher's own bytes are not counted
  // as progress.
  EXPECT_EQ(total, static_cast<int64_t>(fs::file_size(Output()) - stub_.size()));
  // The total is fixed from the first report on, and the amount done grows with each one, so a
  // progress bar never stands still on a report or runs backwards.
  for (size_t i = 1; i < progress.size(); ++i) {
    EXPECT_EQ(progress[i].second, total);
    EXPECT_GT(progress[i].first, progress[i - 1].first);
  }
  EXPECT_LT(progress[progress.size() - 2].first, total);  // only the end reaches it
  // Taken from a build that nobody stopped. The same book asks equally often each time, so this
  // number gives the full range of places to stop at.
  const int questions = run.observer.questions;
  ASSERT_GE(questions, 3);

  for (int stopAt = 1; stopAt <= questions; ++stopAt) {
    SCOPED_TRACE(stopAt);
    // Removes the finished book in the first round. Later rounds find nothing there, which
    // fs::remove does not treat as an error.
    fs::remove(Output());
    RecordingObserver stopping;
    stopping.stopAtQuestion = stopAt;
    // Calls BuildBook directly, since Build would lose its observer when the exception passes
    // through, and the counts are needed below.
    EXPECT_THROW(BuildBook(Options(scratch_ / "book"), stopping), Interrupted);
    // Having been told to stop, the build must not ask again on its way out.
    EXPECT_EQ(stopping.questions, stopAt);
    EXPECT_TRUE(Listing(scratch_ / "out").empty());
    if (stopAt == questions) {
      // Stopped at the last question, the run has made all its reports but one: the report that
      // reaches the total follows that question, so nobody is told of a finished book that then
      // does not appear.
      EXPECT_EQ(stopping.progress.size(), progress.size() - 1);
    }
  }
}

}  // namespace
}  // namespace bookpack::testing
