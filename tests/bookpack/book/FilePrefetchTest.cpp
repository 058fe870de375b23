// The read-ahead of a book's files: pieces in table order that add up to each file exactly, a
// whole file's name beside its data, pieces that stay valid as long as promised, and a file
// that changed or vanished since the walk reported with its path.
#include "tools/bookpack/book/FilePrefetch.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/bookpack/ToolRun.h"
#include "tests/support/RaisesError.h"
#include "tools/bookpack/io/Refusal.h"

namespace bookpack::testing {
namespace {

using testsupport::RaisesError;
using testsupport::ScratchFolder;

constexpr int64_t kPiece = FilePrefetch::kPieceSize;

// Bytes that differ from file to file and do not repeat with the piece size.
Bytes Content(size_t size, uint32_t seed) {
  Bytes out(size);
  uint32_t state = seed * 2654435761u + 1;
  for (unsigned char& byte : out) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<unsigned char>(state >> 24);
  }
  return out;
}

struct Book {
  std::vector<BookFile> files;
  std::vector<Bytes> contents;
};

// Files of these sizes on disk, named in table order; a size of 0 is a table entry the
// read-ahead passes over.
Book WriteFiles(const ScratchFolder& scratch, const std::vector<int64_t>& sizes) {
  Book book;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const std::string name = "f" + std::to_string(10000 + i) + (i % 3 == 0 ? ".html" : ".png");
    const fs::path path = scratch / "book" / (i % 2 ? "pages" : "images") / name;
    book.contents.push_back(Content(static_cast<size_t>(sizes[i]), static_cast<uint32_t>(i)));
    WriteBytes(path, book.contents.back());
    book.files.push_back({(i % 2 ? "pages\\" : "images\\") + name, path, sizes[i]});
  }
  return book;
}

// Takes every file's pieces and checks them as they come; each piece handed out since the
// last end of a buffer is checked again when the next end comes, when it must still hold.
void ExpectAllPieces(FilePrefetch& prefetch, const Book& book) {
  struct Held {
    std::span<const unsigned char> data;
    Bytes expected;
  };
  std::vector<Held> held;
  for (size_t i = 0; i < book.files.size(); ++i) {
    const BookFile& file = book.files[i];
    Bytes whole;
    while (static_cast<int64_t>(whole.size()) < file.size) {
      const FilePrefetch::Piece piece = prefetch.NextPiece();
      ASSERT_GT(piece.data.size(), 0u) << file.name;
      ASSERT_LE(static_cast<int64_t>(piece.data.size()), kPiece) << file.name;
      ASSERT_LE(static_cast<int64_t>(whole.size() + piece.data.size()), file.size) << file.name;
      const Bytes got(piece.data.begin(), piece.data.end());
      if (!piece.named.empty()) {
        EXPECT_EQ(static_cast<int64_t>(piece.data.size()), file.size) << file.name;
        Bytes named(file.name.begin(), file.name.end());
        named.push_back(0);
        named.insert(named.end(), got.begin(), got.end());
        EXPECT_EQ(Bytes(piece.named.begin(), piece.named.end()), named) << file.name;
        EXPECT_EQ(piece.named.data() + piece.named.size(), piece.data.data() + piece.data.size());
      }
      held.push_back({piece.data, got});
      whole.insert(whole.end(), got.begin(), got.end());
      if (piece.endsBuffer) {
        for (const Held& h : held) {
          ASSERT_EQ(Bytes(h.data.begin(), h.data.end()), h.expected) << "overwritten early";
        }
        held.clear();
      }
    }
    ASSERT_EQ(whole, book.contents[i]) << file.name;
  }
}

// Small files many to a buffer, files at and around the piece size, one of several pieces,
// and entries without data between them.
TEST(FilePrefetchTest, PiecesAddUpToEachFileInTableOrder) {
  ScratchFolder scratch("prefetch");
  std::vector<int64_t> sizes = {1, 0, 100, kPiece - 12, kPiece, kPiece + 1, 0, 3 * kPiece + 5, 7};
  for (int i = 0; i < 1500; ++i) sizes.push_back(1 + (i * 397) % 1500);
  sizes.push_back(2 * kPiece);
  const Book book = WriteFiles(scratch, sizes);
  FilePrefetch prefetch(book.files);
  ExpectAllPieces(prefetch, book);
}

// What the walk saw is no longer so when the file is read: the files before it come whole,
// then the refusal names the file.
TEST(FilePrefetchTest, AFileChangedSinceTheWalkIsRefusedWithItsPath) {
  struct Case {
    const char* label;
    int64_t onDisk;
    int64_t inTable;  // what the walk saw
    const char* what;
  };
  const std::vector<Case> cases = {
      {"small, shrank", 10, 11, " shrank while it was being packed; nothing was written"},
      {"small, grew", 10, 9, " grew while it was being packed; nothing was written"},
      {"large, shrank", kPiece + 5, kPiece + 10,
       " shrank while it was being packed; nothing was written"},
      {"large, grew", 2 * kPiece + 1, 2 * kPiece,
       " grew while it was being packed; nothing was written"},
      {"grew by a piece", 2 * kPiece, kPiece,
       " grew while it was being packed; nothing was written"},
  };
  for (const Case& c : cases) {
    ScratchFolder scratch("prefetch");
    const Book book = WriteFiles(scratch, {300, c.onDisk});
    std::vector<BookFile> table = book.files;
    table[1].size = c.inTable;
    FilePrefetch prefetch(table);
    ExpectAllPieces(prefetch, {{book.files[0]}, {book.contents[0]}});
    EXPECT_TRUE(RaisesError<Refusal>(
        [&] {
          for (int64_t left = c.inTable; left > 0;) {
            left -= static_cast<int64_t>(prefetch.NextPiece().data.size());
          }
        },
        table[1].path.string() + c.what))
        << c.label;
  }
}

TEST(FilePrefetchTest, AFileGoneSinceTheWalkIsRefusedWithThePathAndTheReason) {
  ScratchFolder scratch("prefetch");
  Book book = WriteFiles(scratch, {50, 60});
  fs::remove(book.files[1].path);
  FilePrefetch prefetch(book.files);
  EXPECT_EQ(prefetch.NextPiece().data.size(), 50u);
  EXPECT_TRUE(RaisesError<Refusal>(
      [&] { prefetch.NextPiece(); },
      "cannot read " + book.files[1].path.string() + ": No such file or directory"));
}

// Ended while the read-ahead is held up by a full queue: the destructor must not wait for a
// taker that never comes.
TEST(FilePrefetchTest, StopsEarlyWithoutTakingEveryPiece) {
  ScratchFolder scratch("prefetch");
  const Book book = WriteFiles(scratch, std::vector<int64_t>(40, kPiece));
  FilePrefetch prefetch(book.files);
  const FilePrefetch::Piece first = prefetch.NextPiece();
  EXPECT_EQ(Bytes(first.data.begin(), first.data.end()), book.contents[0]);
}

}  // namespace
}  // namespace bookpack::testing
