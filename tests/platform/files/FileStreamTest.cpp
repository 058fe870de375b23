// TFileStream: opening and creating with their errors, sizes and positions, exact reads and
// writes, and the bounded copy between two streams.
#include "platform/files/FileStream.h"

#include <winternl.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/Exceptions.h"
#include "platform/base/Handles.h"
#include "tests/support/RaisesError.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/win/TestFiles.h"

namespace {

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  // The first term alone would repeat every 256 bytes; i / 251 shifts it slowly so that a block
  // copied twice or out of order shows. Byte 0 is 0, for example, while byte 256 is 1: 256 * 131
  // is a multiple of 256, and 256 / 251 adds 1.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return bytes;
}

class FileStreamTest : public ::testing::Test {
 protected:
  testsupport::ScratchFolder FTemp{"stream"};
};

TEST_F(FileStreamTest, OpenMissingFileRaisesOpenErrorWithPath) {
  const std::string path = FTemp / "missing.bin";
  EXPECT_TRUE(testsupport::RaisesError<EFOpenError>(
      [&] { TFileStream stream(path, fmOpenRead | fmShareDenyNone); },
      [&](const EFOpenError& error) {
        // The class name is checked apart from the type. The text this callback returns is the
        // message the error is expected to carry.
        EXPECT_STREQ(error.ClassName(), "EFOpenError");
        return "Cannot open file " + path;
      }));
}

// The mode bits the system keeps for an open file (FILE_SEQUENTIAL_ONLY among them).
ULONG FileModeOf(HANDLE file) {
  using QueryFn = LONG(WINAPI*)(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, int);
  // ntdll is loaded in every Windows process, so GetModuleHandleA finds it without loading
  // anything. The step through void* converts the generic function pointer to the typed one.
  const auto query = reinterpret_cast<QueryFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationFile")));
  constexpr int kFileModeInformation = 16;
  IO_STATUS_BLOCK status{};
  ULONG mode = 0;
  // Zero is the success status. The check matters because mode stays 0 when the query fails, which
  // would look like a file opened without the sequential flag.
  EXPECT_EQ(query(file, &status, &mode, sizeof mode, kFileModeInformation), 0);
  return mode;
}

TEST_F(FileStreamTest, SequentialReadingIsAnnouncedToTheSystem) {
  constexpr ULONG kSequentialOnly = 0x4;
  const std::string path = FTemp / "package.bin";
  { TFileStream(path, fmCreate).WriteBuffer("book", 4); }
  // The stream that wrote the file was a temporary, closed at the end of its own statement. A
  // created file is not shared, so these two opens would fail if it were still alive. Both readers
  // deny nothing and can therefore be open side by side.
  TFileStream random(path, fmOpenRead | fmShareDenyNone);
  TFileStream sequential(path, fmOpenRead | fmShareDenyNone, TAccessPattern::apSequential);
  EXPECT_EQ(FileModeOf(random.Handle()) & kSequentialOnly, 0u);
  EXPECT_EQ(FileModeOf(sequential.Handle()) & kSequentialOnly, kSequentialOnly);
  // The access pattern is only a hint: the sequential stream must still deliver the same bytes.
  char bytes[4] = {};
  sequential.ReadBuffer(bytes, 4);
  EXPECT_EQ(std::string(bytes, 4), "book");
}

// Creating only what is not there: a new name gives a stream, any existing name (a file, a
// read-only file, a folder, a file held open) gives nothing and is left as it was.
TEST_F(FileStreamTest, CreateNewTakesOnlyANameNotYetTaken) {
  const std::string fresh = FTemp / "fresh.bin";
  {
    const std::unique_ptr<TFileStream> stream = TFileStream::CreateNew(fresh);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->FileName(), fresh);
    stream->WriteBuffer("new", 3);
    EXPECT_EQ(stream->Position(), 3);
    // The second attempt runs while the first stream holds the file, so a name in use counts as
    // taken instead of raising an error.
    EXPECT_EQ(TFileStream::CreateNew(fresh), nullptr) << "taken while still open";
  }
  // The file is read back only after the block has closed the stream, since a created file is not
  // shared.
  EXPECT_EQ(testsupport::ReadFileText(fresh), "new");

  const std::string plain = FTemp / "plain.txt";
  const std::string readOnly = FTemp / "read-only.txt";
  const std::string folder = FTemp / "folder";
  testsupport::WriteFileText(plain, "plain");
  testsupport::WriteFileText(readOnly, "read-only");
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  // A null result alone would not show that the existing entries survived, so their contents and
  // the folder's attribute are checked after the loop.
  for (const std::string& taken : {plain, readOnly, folder}) {
    EXPECT_EQ(TFileStream::CreateNew(taken), nullptr) << taken;
  }
  EXPECT_EQ(testsupport::ReadFileText(plain), "plain");
  EXPECT_EQ(testsupport::ReadFileText(readOnly), "read-only");
  EXPECT_NE(GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);

  // Null is kept for names already taken. A name that cannot be created for another reason, here a
  // missing parent folder, raises the same error as the fmCreate constructor.
  const std::string nowhere = FTemp / "no-such-folder\\file.bin";
  EXPECT_TRUE(testsupport::RaisesError<EFCreateError>([&] { TFileStream::CreateNew(nowhere); },
                                                      "Cannot create file " + nowhere));
}

TEST_F(FileStreamTest, CreateInMissingFolderRaisesCreateErrorWithPath) {
  const std::string path = FTemp / "no-such-folder\\file.bin";
  EXPECT_TRUE(testsupport::RaisesError<EFCreateError>([&] { TFileStream stream(path, fmCreate); },
                                                      "Cannot create file " + path));
}

TEST_F(FileStreamTest, CreateOverAFolderRaisesCreateError) {
  const std::string path = FTemp / "folder";
  ::CreateDirectoryA(path.c_str(), nullptr);
  EXPECT_THROW(TFileStream(path, fmCreate), EFCreateError);
}

TEST_F(FileStreamTest, ReadingSharesWithWritersButACreatedFileIsNotShared) {
  const std::string path = FTemp / "shared.bin";
  testsupport::WriteFileText(path, "abc");
  // The handle has write access and shares both ways, so the reader below can open the file only
  // if it tolerates a writer that is already there.
  TKernelHandle writer(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                     nullptr));
  ASSERT_NE(writer.Get(), INVALID_HANDLE_VALUE);
  {
    TFileStream reader(path, fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(reader.Size(), 3);
  }
  // The writer goes before the create, which must find nobody else holding the file.
  writer.Close();

  TFileStream created(path, fmCreate);
  EXPECT_EQ(created.Size(), 0) << "an existing file is replaced";
  // The created stream is still open at this point, and that is what makes a reader fail that
  // otherwise denies nothing.
  EXPECT_THROW(TFileStream(path, fmOpenRead | fmShareDenyNone), EFOpenError);
}

TEST_F(FileStreamTest, SizePositionSeekAndRead) {
  const std::string path = FTemp / "data.bin";
  testsupport::WriteFileText(path, "0123456789");
  TFileStream stream(path, fmOpenRead | fmShareDenyNone);
  EXPECT_EQ(stream.Size(), 10);
  EXPECT_EQ(stream.Position(), 0);

  char buffer[8] = {};
  EXPECT_EQ(stream.Read(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(stream.Position(), 4);

  // Ten bytes less three gives position 7. The next read asks for 8 and gets the 3 that remain,
  // and one more at the end returns 0 without an error.
  EXPECT_EQ(stream.Seek(-3, TSeekOrigin::soEnd), 7);
  EXPECT_EQ(stream.Read(buffer, 8), 3) << "a read at the end returns what there is";
  EXPECT_EQ(std::string(buffer, 3), "789");
  EXPECT_EQ(stream.Read(buffer, 8), 0);

  // The reads left the position at 10, so five back is 5.
  EXPECT_EQ(stream.Seek(-5, TSeekOrigin::soCurrent), 5);
  stream.SetPosition(2);
  EXPECT_EQ(stream.Read(buffer, 1), 1);
  EXPECT_EQ(buffer[0], '2');

  // The one-byte read from position 2 left the stream at 3. The refused seek reports -1 and must
  // not move it, so the following read yields '3'.
  EXPECT_EQ(stream.Seek(-1, TSeekOrigin::soBeginning), -1) << "a negative position is refused";
  EXPECT_EQ(stream.Position(), 3);
  EXPECT_EQ(stream.Read(buffer, 1), 1);
  EXPECT_EQ(buffer[0], '3') << "the file pointer stayed where it was";
}

TEST_F(FileStreamTest, ReadBufferIsExact) {
  const std::string path = FTemp / "exact.bin";
  testsupport::WriteFileText(path, "0123456789");
  TFileStream stream(path, fmOpenRead | fmShareDenyNone);
  char buffer[16] = {};
  stream.ReadBuffer(buffer, 6);
  EXPECT_EQ(std::string(buffer, 6), "012345");
  // Six of the ten bytes are gone and four remain. Read would return those four; ReadBuffer treats
  // anything short of the requested five as an error.
  EXPECT_TRUE(testsupport::RaisesError<EReadError>([&] { stream.ReadBuffer(buffer, 5); },
                                                   "Stream read error"));
}

TEST_F(FileStreamTest, WriteBufferOnAStreamThatCannotWriteRaisesWriteError) {
  const std::string path = FTemp / "readonly.bin";
  testsupport::WriteFileText(path, "x");
  TFileStream stream(path, fmOpenRead | fmShareDenyNone);
  EXPECT_TRUE(testsupport::RaisesError<EWriteError>([&] { stream.WriteBuffer("abc", 3); },
                                                    "Stream write error"));
}

TEST_F(FileStreamTest, WriteBufferWritesAndAdvances) {
  const std::string path = FTemp / "written.bin";
  {
    TFileStream stream(path, fmCreate);
    stream.WriteBuffer("hello ", 6);
    stream.WriteBuffer("world", 5);
    // Each write continues where the last one ended: 6 + 5 = 11.
    EXPECT_EQ(stream.Position(), 11);
    EXPECT_EQ(stream.Size(), 11);
  }
  EXPECT_EQ(testsupport::ReadFileText(path), "hello world");
}

// Copies of exact counts from the source's position, across the buffer's size.
TEST_F(FileStreamTest, CopyFromCopiesExactCountsFromTheSourcePosition) {
  constexpr int32_t kBuffer = TFileStream::kCopyBufferSize;
  const std::string content = Pattern(3 * kBuffer + 100);
  const std::string sourcePath = FTemp / "source.bin";
  testsupport::WriteFileText(sourcePath, content);

  struct Case {
    int32_t start;
    int32_t count;
  };
  // The counts lie around the buffer's size: one byte, one less than a buffer, exactly one, one
  // more, three whole buffers, and three with a rest of 100. Starts other than 0 show that copying
  // begins at the source's position. The largest end, 3 * kBuffer + 100, is exactly the content's
  // length, so no case runs short.
  const Case cases[] = {{0, 1},           {7, kBuffer - 1},  {0, kBuffer},
                        {3, kBuffer + 1}, {50, 3 * kBuffer}, {0, 3 * kBuffer + 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " count " << c.count);
    TFileStream source(sourcePath, fmOpenRead | fmShareDenyNone);
    source.SetPosition(c.start);
    const std::string targetPath = FTemp / "target.bin";
    {
      // fmCreate empties the target left by the previous case, so no old tail can stay behind a
      // shorter copy. The block closes the stream before the file is read back.
      TFileStream target(targetPath, fmCreate);
      EXPECT_EQ(target.CopyFrom(source, c.count), c.count);
      EXPECT_EQ(target.Position(), c.count);
    }
    EXPECT_EQ(source.Position(), c.start + c.count) << "the source stands behind the copy";
    EXPECT_EQ(testsupport::ReadFileText(targetPath),
              content.substr(static_cast<size_t>(c.start), static_cast<size_t>(c.count)));
  }
}

TEST_F(FileStreamTest, CopyFromAShortSourceRaisesReadError) {
  const std::string sourcePath = FTemp / "short.bin";
  testsupport::WriteFileText(sourcePath, Pattern(TFileStream::kCopyBufferSize + 10));
  TFileStream source(sourcePath, fmOpenRead | fmShareDenyNone);
  TFileStream target(FTemp / "target.bin", fmCreate);
  // The source is one byte short. The first round moves a full buffer; the second needs 11 bytes,
  // finds 10 and raises before writing any of them, so the target holds exactly one buffer.
  ASSERT_TRUE(testsupport::RaisesError<EReadError>(
      [&] { target.CopyFrom(source, TFileStream::kCopyBufferSize + 11); }, "Stream read error"));
  EXPECT_EQ(target.Size(), TFileStream::kCopyBufferSize) << "whole buffers went out before";
}

TEST_F(FileStreamTest, CopyFromIntoAStreamThatCannotWriteRaisesWriteError) {
  const std::string sourcePath = FTemp / "source.bin";
  testsupport::WriteFileText(sourcePath, Pattern(100));
  const std::string targetPath = FTemp / "target.bin";
  // Opening for reading needs an existing file, so an empty one is made first. The source does
  // hold the 100 bytes asked for, which leaves the write as the step that fails.
  testsupport::WriteFileText(targetPath, "");
  TFileStream source(sourcePath, fmOpenRead | fmShareDenyNone);
  TFileStream target(targetPath, fmOpenRead | fmShareDenyNone);
  EXPECT_TRUE(testsupport::RaisesError<EWriteError>([&] { target.CopyFrom(source, 100); },
                                                    "Stream write error"));
}

}  // namespace
