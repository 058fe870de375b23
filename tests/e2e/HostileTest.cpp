// Damaged books run through the real launcher: bodies cut at every length behind an intact
// header, header and entry words set to extreme values, files cut before their trailer. Each
// run must end quietly (exit 0), with the launcher's own report (exit 1) or with the box that
// says the book is damaged (exit 2) within a bound, and nothing may appear outside the book
// folders of these runs.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "tests/e2e/BookFiles.h"
#include "tests/e2e/LauncherUnderTest.h"
#include "tests/e2e/RunFollower.h"
#include "tests/support/PackageLayout.h"

namespace e2e {
namespace {

using book::testing::PackageLayout;
using book::testing::TestBook;
using book::testing::ToBytes;

// How the sweep runs, from the environment where a slower world needs other figures:
//   QUIVO_E2E_SWEEP_EVERY     run the intact book and every Nth damaged variant (default 1: all)
//   QUIVO_E2E_SWEEP_PARALLEL  runs at once (default 6: Wine starts a process in well under a
//                             second, and a few at once hide most of that cost)
//   QUIVO_E2E_RUN_BOUND_MS    the bound of each run (default 20000)
size_t Setting(const char* name, size_t fallback) {
  const char* text = std::getenv(name);
  const unsigned long value = text ? std::strtoul(text, nullptr, 10) : 0;
  return value > 0 ? value : fallback;
}

struct Variant {
  std::string name;
  std::string bookId;
  Bytes file;
};

// A book of three tiny entries whose main file is not among them, so a run that extracts it
// ends quietly and leaves its folder for inspection instead of opening a window.
TestBook SmallBook(const Bytes& launcher) {
  TestBook book;
  book.prefix = launcher;
  book.mainFile = "absent.opf";
  book.entries = {
      {"a.txt", ToBytes("alpha")}, {"s\\b.txt", ToBytes("bravo!")}, {"c.txt", ToBytes("charlie")}};
  return book;
}

// Where each entry's NameLength and DataLength words lie in the built file.
std::vector<std::pair<std::string, size_t>> EntryWords(const Bytes& file) {
  std::vector<std::pair<std::string, size_t>> words;
  const PackageLayout layout(file);
  for (size_t i = 0; i < layout.entries.size(); ++i) {
    const std::string entry = "entry" + std::to_string(i);
    words.push_back({entry + ".NameLength", layout.entries[i].nameLengthWord});
    words.push_back({entry + ".DataLength", layout.entries[i].dataLengthWord});
  }
  return words;
}

std::vector<Variant> MakeVariants(const Bytes& launcher) {
  std::vector<Variant> variants;
  auto add = [&](std::string name, const std::function<Bytes(TestBook&)>& make) {
    TestBook book = SmallBook(launcher);
    book.id = NewBookId();
    Bytes file = make(book);
    variants.push_back({std::move(name), book.id, std::move(file)});
  };

  add("intact", [](TestBook& book) { return book.Build(); });

  // (a) The body (entry table and index) cut to every shorter length; the header, its size
  // word and the trailer stay at the end, so TableOffset and the entries point past the data.
  {
    const TestBook probe = SmallBook(launcher);
    const Bytes whole = probe.Build();
    const PackageLayout layout(whole);
    const size_t bodyStart = layout.table;
    const size_t headerStart = layout.header;
    for (size_t kept = 0; kept < headerStart - bodyStart; ++kept) {
      add("body cut to " + std::to_string(kept), [&](TestBook& book) {
        const Bytes file = book.Build();
        Bytes cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(bodyStart + kept));
        cut.insert(cut.end(), file.begin() + static_cast<ptrdiff_t>(headerStart), file.end());
        return cut;
      });
    }
  }

  // (b) Header words and entry words set to extreme values; positions and lengths also to
  // just past and just before the end of the file.
  {
    const TestBook probe = SmallBook(launcher);
    const Bytes whole = probe.Build();
    const auto size = static_cast<int32_t>(whole.size());
    const PackageLayout layout(whole);
    struct Word {
      std::string name;
      size_t offset;
      bool positional;
    };
    std::vector<Word> words = {
        {"EntryCount", layout.EntryCount(), false},
        {"TableOffset", layout.TableOffset(), true},
        {"TableEnd", layout.TableEnd(), true},
        {"BuilderMark", layout.BuilderMark(), false},
    };
    for (const auto& [name, offset] : EntryWords(whole)) words.push_back({name, offset, true});
    for (const Word& word : words) {
      std::vector<int32_t> values = {0, -1, INT32_MIN, INT32_MAX};
      if (word.positional) values.insert(values.end(), {size + 1, size - 1});
      for (const int32_t value : values) {
        add(word.name + "=" + std::to_string(value), [&](TestBook& book) {
          Bytes file = book.Build();
          PatchInt32(file, word.offset, value);
          return file;
        });
      }
    }
  }

  // Files cut before their trailer: all mean "no package". A sample of lengths from the
  // launcher's own end to one byte short.
  {
    const Bytes whole = SmallBook(launcher).Build();
    const PackageLayout layout(whole);
    const size_t full = whole.size();
    const size_t start = layout.table;
    // Around the header's first byte and the trailer's first byte.
    for (const size_t kept : {start, start + 1, start + 4, (start + full) / 2, layout.header - 1,
                              layout.header, layout.trailer - 1, layout.trailer, full - 1}) {
      add("file cut to " + std::to_string(kept), [kept](TestBook& book) {
        Bytes file = book.Build();
        file.resize(kept);
        return file;
      });
    }
  }
  // The intact book first, always: the sweep proves nothing if the base book fails.
  const size_t every = Setting("QUIVO_E2E_SWEEP_EVERY", 1);
  std::vector<Variant> sample;
  for (size_t i = 0; i < variants.size(); ++i)
    if (i % every == 0) sample.push_back(std::move(variants[i]));
  return sample;
}

// Every path below a folder, for before-and-after comparison.
std::set<std::string> Snapshot(const std::string& folder) {
  const std::vector<std::string> names = ListTree(folder);
  return {names.begin(), names.end()};
}

class TempFolderForChildren {
 public:
  explicit TempFolderForChildren(const std::string& path) {
    for (const char* name : {"TEMP", "TMP"}) {
      char old[MAX_PATH] = {};
      GetEnvironmentVariableA(name, old, MAX_PATH);
      saved_.push_back({name, old});
      SetEnvironmentVariableA(name, path.c_str());
    }
  }
  ~TempFolderForChildren() {
    for (const auto& [name, value] : saved_) SetEnvironmentVariableA(name.c_str(), value.c_str());
  }
  TempFolderForChildren(const TempFolderForChildren&) = delete;
  TempFolderForChildren& operator=(const TempFolderForChildren&) = delete;

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST(DamagedBooks, EveryVariantEndsCleanlyAndWritesOnlyIntoItsBookFolder) {
  const size_t parallelRuns = Setting("QUIVO_E2E_SWEEP_PARALLEL", 6);
  const auto runBound = static_cast<DWORD>(Setting("QUIVO_E2E_RUN_BOUND_MS", 20000));
  const Bytes launcher = ReadWholeFile(LauncherPath());
  const std::vector<Variant> variants = MakeVariants(launcher);

  ScratchFolder scratch;
  const std::string books = scratch.Path() + "\\books";
  const std::string temp = scratch.Path() + "\\temp";
  ASSERT_TRUE(CreateDirectoryA(books.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(temp.c_str(), nullptr));
  // The launchers get a temporary folder of their own, so that whatever they put there shows.
  const TempFolderForChildren childTemp(temp);

  std::set<std::string> mine;
  for (const Variant& v : variants) mine.insert(v.bookId);
  const std::string dataRoot = CommonAppDataFolder();
  const std::set<std::string> dataBefore = Snapshot(dataRoot);

  struct Running {
    size_t index;
    std::string exeName;
    RunFollower follower;
  };
  std::vector<RunOutcome> outcomes(variants.size());
  std::vector<std::string> exeNames(variants.size());
  std::deque<size_t> waiting;
  for (size_t i = 0; i < variants.size(); ++i) waiting.push_back(i);
  std::vector<Running> running;
  const ULONGLONG sweepStart = GetTickCount64();
  while (!waiting.empty() || !running.empty()) {
    while (running.size() < parallelRuns && !waiting.empty()) {
      const size_t i = waiting.front();
      waiting.pop_front();
      exeNames[i] = "book" + std::to_string(i) + ".exe";
      const std::string exe = books + "\\" + exeNames[i];
      WriteWholeFile(exe, variants[i].file);
      running.push_back({i, exeNames[i], RunFollower(Process::Start(exe), runBound)});
    }
    for (auto it = running.begin(); it != running.end();) {
      if (it->follower.Poll()) {
        outcomes[it->index] = it->follower.Outcome();
        it = running.erase(it);
      } else {
        ++it;
      }
    }
    Sleep(20);
  }
  const double sweepSeconds = static_cast<double>(GetTickCount64() - sweepStart) / 1000.0;

  std::map<std::string, int> tally;
  double slowest = 0;
  for (size_t i = 0; i < variants.size(); ++i) {
    const RunOutcome& outcome = outcomes[i];
    slowest = std::max(slowest, outcome.seconds);
    EXPECT_TRUE(outcome.EndedCleanly(exeNames[i]))
        << variants[i].name << ": " << outcome.Describe();
    if (!outcome.exitCode)
      ++tally["hung"];
    else if (*outcome.exitCode == 0 && outcome.boxes.empty())
      ++tally["exit 0"];
    else if (outcome.ToldDamaged())
      ++tally["damaged"];
    else
      ++tally["report " +
              outcome.ReportClass(exeNames[i]).value_or("(other: " + outcome.Describe() + ")")];
  }

  // The intact book extracts whole: the sweep would prove nothing if the base book failed.
  const std::string intactFolder = BookFolder(variants[0].bookId);
  EXPECT_EQ(outcomes[0].exitCode, 0u);
  EXPECT_EQ(ListTree(intactFolder), (std::vector<std::string>{"a.txt", "c.txt", "s", "s\\b.txt"}));
  EXPECT_EQ(ReadWholeFile(intactFolder + "\\s\\b.txt"), ToBytes("bravo!"));

  // New paths under the common data folder lie in one of these runs' book folders; book
  // folders of other tests running beside this one are not counted.
  const std::string rootPrefix = BookRootFolder().substr(dataRoot.size() + 1) + "\\";
  std::vector<std::string> strays;
  for (const std::string& path : Snapshot(dataRoot)) {
    if (dataBefore.contains(path)) continue;
    if (path + "\\" == rootPrefix || rootPrefix.starts_with(path + "\\")) continue;
    if (path.starts_with(rootPrefix)) {
      const std::string id =
          path.substr(rootPrefix.size(), path.find('\\', rootPrefix.size()) - rootPrefix.size());
      if (mine.contains(id)) continue;
      if (id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos &&
          !mine.contains(id))
        continue;  // another test's book
    }
    strays.push_back(path);
  }
  EXPECT_TRUE(strays.empty()) << "written outside the book folders: "
                              << ::testing::PrintToString(strays);
  EXPECT_TRUE(ListTree(temp).empty()) << ::testing::PrintToString(ListTree(temp));
  std::vector<std::string> besideExe = ListTree(books);
  std::erase_if(besideExe, [](const std::string& name) { return name.ends_with(".exe"); });
  EXPECT_TRUE(besideExe.empty()) << ::testing::PrintToString(besideExe);

  for (const std::string& id : mine) RemoveTree(BookFolder(id));

  std::cout << "[ figures  ] " << variants.size() << " damaged-book variants in " << sweepSeconds
            << " s (" << parallelRuns << " at once, slowest run " << slowest << " s):";
  for (const auto& [how, count] : tally) std::cout << "  " << how << ": " << count << ";";
  std::cout << "\n";
}

}  // namespace
}  // namespace e2e
