// The bookpack executable's dressing options: --icon, --title, --publisher, --book-version and
// --copyright reach the book, list shows its icon and texts as text and JSON, and verify beside
// the installed stub says the book is dressed. The dressing itself is tested through the library
// (tests/bookpack/stub/DressingTest.cpp).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/bookpack/ExpectedPackage.h"
#include "tests/bookpack/stub/DressableStub.h"

namespace bookpack::testing {
namespace {

// Builds a dressed book with the command-line tool, then reads it back with the same tool's list
// and verify. The tool is copied into a prefix folder with a stub under share, and it finds that
// stub from its own place, so these runs pass no --launcher. Icon, book, stub and output live in
// one scratch folder that each test gets anew. A build must succeed before list and verify have a
// package to read.
const fs::path kTool = BOOKPACK_EXE;

class DressingToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(scratch_ / "book.ico", PublisherIcon());
    WriteBook(scratch_ / "book", FixtureBook());
    fs::create_directories(scratch_ / "out");
    tool_ = scratch_ / "prefix" / "bin" / "bookpack";
    // copy_file does not make folders, so bin has to exist first.
    fs::create_directories(tool_.parent_path());
    fs::copy_file(kTool, tool_);
    WriteBytes(scratch_ / "prefix" / "share" / "pagorin-quivo" / "launcher.exe", DressableStub());
  }
  ToolResult Run(std::vector<std::string> args) { return RunTool(tool_, args, scratch_); }
  ToolResult Build(std::vector<std::string> extra) {
    std::vector<std::string> args = {
        "build", (scratch_ / "book").string(), "--main", "index.html", "-o", Output().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }
  fs::path Output() const { return scratch_ / "out" / "book.exe"; }
  ScratchFolder scratch_;
  fs::path tool_;
};

TEST_F(DressingToolTest, TheOptionsReachTheBookAndListAndVerifyShowThem) {
  // AllOptions must fill all four texts, as each is dereferenced for the command line below.
  const DressingOptions all = AllOptions(scratch_ / "book.ico");
  const ToolResult build =
      Build({"--icon", (scratch_ / "book.ico").string(), "--title", *all.title, "--publisher",
             *all.publisher, "--book-version", *all.version, "--copyright", *all.copyright});
  ASSERT_EQ(build.exitCode, 0) << build.err;
  EXPECT_NE(build.out.find("dressed with the book's own icon and texts\n"), std::string::npos)
      << build.out;
  const ToolResult list = Run({"list", Output().string(), "--json"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  const auto json = nlohmann::json::parse(list.out);
  const auto& launcher = json["launcher"];
  // Stops here on any other count, since the lines below index up to [2] and a const json array is
  // not bounds-checked.
  ASSERT_EQ(launcher["icon"].size(), 3u);
  EXPECT_EQ(launcher["icon"][0], (nlohmann::json{{"width", 16}, {"height", 16}, {"bitDepth", 32}}));
  EXPECT_EQ(launcher["icon"][2]["width"], 256);
  EXPECT_EQ(launcher["fileVersion"], "2.1.7.0");
  EXPECT_EQ(launcher["versionTexts"]["FileDescription"], *all.title);
  EXPECT_EQ(launcher["versionTexts"]["CompanyName"], "Harbour Press");
  EXPECT_EQ(launcher["versionTexts"]["LegalCopyright"], *all.copyright);
  const ToolResult text = Run({"list", Output().string()});
  // One string spans both lines, so the file version must follow the icon line directly.
  EXPECT_NE(text.out.find("icon          16x16 32-bit, 32x32 32-bit, 256x256 32-bit\n"
                          "file version  2.1.7.0\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("version text  CompanyName: Harbour Press\n"), std::string::npos)
      << text.out;

  // Dressing changes the launcher's bytes, yet verify must still trace it to the installed stub
  // and exit with 0.
  const ToolResult verify = Run({"verify", Output().string()});
  EXPECT_EQ(verify.exitCode, 0) << verify.out;
  EXPECT_NE(
      verify.out.find("installed at " +
                      (scratch_ / "prefix" / "share" / "pagorin-quivo" / "launcher.exe").string() +
                      ", dressed with the book's own icon and version texts"),
      std::string::npos)
      << verify.out;
}

// A refused option ends the run with 1 and names the option, before the book is read.
TEST_F(DressingToolTest, ARefusedOptionExitsWithOneAndWritesNothing) {
  // All else on this command line is valid, so the refusal can only come from the version.
  const ToolResult result = Build({"--book-version", "2.1"});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_EQ(result.err.rfind("bookpack: --book-version: \"2.1\" is not a version", 0), 0u)
      << result.err;
  EXPECT_TRUE(Listing(scratch_ / "out").empty());
}

}  // namespace
}  // namespace bookpack::testing
