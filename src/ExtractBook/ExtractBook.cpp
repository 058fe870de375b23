// Extraction of the book package into the book folder.
#include "ExtractBook/ExtractBook.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "InfoDef/InfoDef.h"
#include "ProgressDlg/ProgressDlg.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Handles.h"
#include "platform/files/FileStream.h"
#include "platform/files/Shell.h"
#include "platform/forms/Application.h"
#include "platform/strings/StringTable.h"

namespace {

// Lets the shared, bounds-checked package reader take its bytes from the package file.
class TStreamPackageSource : public book::TPackageSource {
 public:
  explicit TStreamPackageSource(TFileStream& stream) : FStream(stream) {}

  int64_t Size() override { return FStream.ExactSize(); }

  size_t ReadAt(int64_t pos, void* buffer, size_t count) override {
    if (pos < 0 || pos > INT32_MAX) return 0;
    if (FStream.Seek(static_cast<int32_t>(pos), TSeekOrigin::soBeginning) != pos) return 0;
    auto* bytes = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
      const auto chunk = static_cast<int32_t>(std::min<size_t>(count - done, INT32_MAX));
      const int32_t n = FStream.Read(bytes + done, chunk);
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return done;
  }

 private:
  TFileStream& FStream;
};

void RequireAccepted(book::TReadStatus status) {
  if (status != book::TReadStatus::Ok) throw EBookDamaged();
}

[[noreturn]] void RefuseTarget(const std::string& target) {
  throw EFCreateError(Format("Cannot create file %s", target.c_str()));
}

}  // namespace

EBookDamaged::~EBookDamaged() = default;
const char* EBookDamaged::ClassName() const { return "EBookDamaged"; }

TExtractBook::TExtractBook(TFileSystem& fileSystem)
    : FHeader(std::make_unique<book::TBookHeader>()),
      FHeaderRec(FHeader.get()),
      FFileSystem(fileSystem),
      FHeld(fileSystem) {}

TExtractBook::~TExtractBook() = default;

bool TExtractBook::ExtractFrom(const std::wstring& path) {
  // After one read of the tail, the package is read front to back.
  FStream = TFileStream::OpenSequential(path);
  TFinally release([this] {
    FReader.reset();
    FSource.reset();
    FStream.reset();
  });
  FSource = std::make_unique<TStreamPackageSource>(*FStream);
  // The reader reads the header into FHeader and decodes it; the extractor takes the fields
  // from the reader alone.
  FReader = std::make_unique<book::TPackageReader>(*FSource, FHeaderRec);

  // One read of the file's tail finds the trailer nearest the end among the 8000 end
  // positions, or in front of a signature.
  if (!FReader->FindTrailer()) throw EBookDamaged();
  ReadHeader();
  return LockBook() && ExtractAll();
}

std::string TExtractBook::GetMainFilePath() const { return FBookFolder + "\\" + FMainFileName; }

void TExtractBook::ReadHeader() {
  const book::TReadStatus status = FReader->ReadHeader();
  // The fields hold what was read also when the header is then refused.
  const book::TBookHeaderFields& fields = FReader->Header();
  FBookId = fields.BookId;
  FMainFileName = fields.MainFileName;
  FRunDirect = fields.RunDirect;
  RequireAccepted(status);
}

bool TExtractBook::LockBook() {
  // One lock per reader and book in every session and at every elevation level, so the
  // machine-wide name holds the reader's account. The book folder's name ignores case, so ids
  // that differ only in case share one folder and must share one lock: the id goes into the
  // name in lower case. (An id with trailing dots or spaces, which Windows would drop from the
  // folder's name, never gets here: the header is refused as damaged.)
  char name[sizeof "Global\\PagorinQuivo.Book.." + 192 + book::kBookIdSize];
  const int idAt = ::wsprintfA(name, "Global\\PagorinQuivo.Book.%s.", FSecurity.UserText());
  const size_t idLength = std::min(FBookId.size(), book::kBookIdSize);
  std::memcpy(name + idAt, FBookId.data(), idLength);
  name[idAt + idLength] = '\0';
  CharLowerBuffA(name + idAt, static_cast<DWORD>(idLength));

  if (FLock.Acquire(name, Application().Handle(), FSecurity)) return true;
  // A reader who starts a book again while it is still being extracted or shown meant that
  // book: show them the launcher that has it.
  FLock.ShowHolder();
  return false;
}

bool TExtractBook::ExtractAll() {
  RequireAccepted(FReader->ReadTableCount());
  const int32_t count = FReader->Header().EntryCount;

  const std::string root = GetBookRootFolder();
  const std::string common = root.substr(0, root.size() - (sizeof kBookRootSuffix - 1));
  FVerifiedFolders.clear();
  FLastFolder.clear();
  // A book folder that is not the reader's alone, a link or a file on the way to it, or a
  // level that somebody holds for deletion is refused before anything is shown or written, so
  // that not even Abort touches what somebody else put there. Where only the book folder is
  // refused, the reader's own beside it serves, held and checked the same way.
  bool held = false;
  for (int choice = 0; !held && choice < kBookFolderChoices; ++choice) {
    const std::string name = BookFolderName(FBookId, choice);
    FBookFolder = root + "\\" + name;
    held = FHeld.Hold(common, name, FSecurity);
  }
  if (!held) {
    // The error names the file that would have been written first, as for any refused target.
    FBookFolder = root + "\\" + FBookId;
    book::TEntryHead head;
    std::string target = FBookFolder;
    if (count > 0 && FReader->ReadRawEntryHead(head) == book::TReadStatus::Ok) {
      target += "\\" + head.Name;
    }
    FBookFolder.clear();  // nothing of it is this launcher's to remove
    RefuseTarget(target);
  }

  FProgress = std::make_unique<TProgress>(&Application());
  TFinally release([this] { FProgress.reset(); });
  FProgress->SetCaption(LoadResString(kSExtractingFiles));
  FProgress->SetFormStyle(fsStayOnTop);
  FProgress->Show();
  FProgress->pbTotalProgress->SetMax(count);
  for (int32_t i = 1; i <= count; ++i) {
    FProgress->pbTotalProgress->SetPosition(i);
    // The only moment a click on Abort gets through.
    Application().ProcessMessages();
    if (FProgress->FAborted) {
      RemoveBookFolder();
      return false;
    }
    ExtractEntry();
  }
  return true;
}

void TExtractBook::ExtractEntry() {
  book::TEntryHead head;
  RequireAccepted(FReader->ReadEntryHead(head));
  // Data that runs past the package's end is a book cut short, not a failing disk: told apart
  // before the copy, which could only report a short read.
  if (head.DataLength > FReader->FileSize() - head.DataOffset) throw EBookDamaged();

  const std::string target = FBookFolder + "\\" + head.Name;
  // Nothing is written through a junction or symbolic link that someone placed on the way:
  // not through a folder, and not through the target itself. A name not taken yet is created
  // in one call that cannot follow a link; a file there already is replaced only when it is
  // no link.
  if (!PrepareFolder(ExtractFileDir(target))) RefuseTarget(target);
  std::unique_ptr<TFileStream> file = TFileStream::CreateNew(target);
  if (!file) {
    if (!IsLinkFree(target)) RefuseTarget(target);
    file = TFileStream::CreateUnlessInUse(target);
  }

  // The reader has just read the data length word, so the stream already stands at the data
  // and this costs no system call.
  FStream->SetPosition(static_cast<int32_t>(head.DataOffset));
  if (!file) {
    // Another program has the file open: typically the program that an earlier run of this
    // book started from its folder, still running. When the file already holds this entry's
    // bytes there is nothing to replace; anything else would leave a mixed book behind.
    const std::unique_ptr<TFileStream> kept = TFileStream::OpenInUse(target);
    if (!kept || !kept->SameAs(*FStream, head.DataLength)) RefuseTarget(target);
    return;
  }
  file->CopyFrom(*FStream, head.DataLength);
}

bool TExtractBook::IsVerified(const std::string& folder) const {
  const auto place = std::lower_bound(FVerifiedFolders.begin(), FVerifiedFolders.end(), folder);
  return place != FVerifiedFolders.end() && *place == folder;
}

void TExtractBook::MarkVerified(const std::string& folder) {
  const auto place = std::lower_bound(FVerifiedFolders.begin(), FVerifiedFolders.end(), folder);
  FVerifiedFolders.insert(place, folder);
}

bool TExtractBook::IsLinkFree(const std::string& path) {
  return !IsReparsePoint(FFileSystem.GetAttributes(path));
}

bool TExtractBook::PrepareFolder(const std::string& folder) {
  // The book folder itself is held, and was checked when it was taken.
  if (folder == FBookFolder || (!FLastFolder.empty() && folder == FLastFolder)) return true;
  const std::string base = FBookFolder + "\\";
  if (folder.compare(0, base.size(), base) != 0) return false;

  // Every level below the book folder, top down. A "/" separates folders for the system too,
  // so such levels are checked for links as well; folders are only created at "\", as
  // creating all levels of a path does. They inherit the book folder's access list.
  bool complete = true;
  const char* const start = folder.c_str();
  for (const char* p = start + base.size();; p = ::CharNextA(p)) {
    if (*p != '\0' && *p != '\\' && *p != '/') continue;
    const std::string level(start, p);
    if (!IsVerified(level)) {
      const DWORD attributes = FFileSystem.GetAttributes(level);
      if (IsReparsePoint(attributes)) return false;
      if (attributes != INVALID_FILE_ATTRIBUTES || (*p != '/' && FFileSystem.CreateDir(level))) {
        MarkVerified(level);
      } else {
        complete = false;
      }
    }
    if (*p == '\0') break;
  }
  if (complete) FLastFolder = folder;
  return true;
}

void TExtractBook::RemoveBookFolder() {
  if (FBookFolder.empty() || !DirectoryExists(FBookFolder, FFileSystem)) return;
  // Emptied while it is still held, so that nobody can swap it or a level above for a link in
  // the meantime; let go of only just before the folder itself goes.
  DeleteFolderContents(FBookFolder, FFileSystem);
  FHeld.ReleaseBookFolder();
  RemoveEmptiedFolder(FBookFolder, FFileSystem);
}
