// The book extractor: finds the book package at the end of a file, unpacks it into the book
// folder below the common application data folder while the progress dialog runs, and removes
// that folder again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BookFormat/BookFormat.h"
#include "BookFormat/PackageReader.h"
#include "ExtractBook/BookFolder.h"
#include "ExtractBook/HeldBookFolder.h"
#include "platform/base/Component.h"
#include "platform/base/Exceptions.h"
#include "platform/files/FileSystem.h"
#include "platform/lock/UserLock.h"

class TFileStream;
class TProgress;

// The file holds no package at its end, or one whose header, entry table or entries are refused
// or cut short: the reader's copy of the book is damaged or incomplete, which no retry mends.
class EBookDamaged : public Exception {
 public:
  EBookDamaged() : Exception("") {}
  ~EBookDamaged() override;  // out of line, as the platform's error classes are
  const char* ClassName() const override;
};

class TExtractBook : public TObject {
 public:
  // fileSystem carries folder creation, attribute and security reads and deletion; tests put
  // their own there.
  explicit TExtractBook(TFileSystem& fileSystem = DefaultFileSystem());
  ~TExtractBook() override;
  TExtractBook(const TExtractBook&) = delete;
  TExtractBook& operator=(const TExtractBook&) = delete;

  // True only when the package was found, accepted and every entry written. Abort gives false,
  // and so does a book that another launcher of this reader is extracting or showing: that
  // launcher's window is brought to the front instead, and nothing is created. A file without
  // a package, a refused package and one cut short raise EBookDamaged, leaving the entries
  // written before in place. Errors of the platform (open, read, create, write) pass through.
  // A book folder that other accounts could change raises the create error before the dialog
  // is shown.
  bool ExtractFrom(const std::wstring& path);
  // Book folder + "\" + main file name, as they stand.
  std::string GetMainFilePath() const;
  // The folder the book was extracted into; empty until it is known.
  const std::string& BookFolder() const { return FBookFolder; }
  // Deletes the book folder tree when the folder is known and exists.
  void RemoveBookFolder();

  // True exactly when the header's run-direct byte is 1; read by the caller after ExtractFrom.
  bool FRunDirect = false;

 private:
  void ReadHeader();
  // Takes the book's lock, the mutex
  // "Global\PagorinQuivo.Book.<reader's account>.<book id in lower case>", which the extractor
  // then holds until it is released itself.
  bool LockBook();
  bool ExtractAll();
  void ExtractEntry();

  // Creates the missing folders of a path below the held book folder, refusing to go through
  // a junction or symbolic link; false when one stands in the way.
  bool PrepareFolder(const std::string& folder);
  bool IsLinkFree(const std::string& path);
  bool IsVerified(const std::string& folder) const;
  void MarkVerified(const std::string& folder);

  std::unique_ptr<TFileStream> FStream;
  std::string FBookFolder;
  std::string FBookId;
  std::string FMainFileName;
  // The header block as read; FHeaderRec is the view the reader fills.
  std::unique_ptr<book::TBookHeader> FHeader;
  book::TBookHeader* FHeaderRec;
  std::unique_ptr<TProgress> FProgress;
  // Held from the header's acceptance on: the caller removes the book folder, or hands the book
  // to the shell, before it releases the extractor, so nobody else extracts into or removes the
  // folder while this launcher still needs it.
  TUserLock FLock;
  // The reader's account: the book folder's access list and the lock's.
  TPrivateFolderSecurity FSecurity;

  TFileSystem& FFileSystem;
  // The book folder and the levels above it, held from the folder's checks on until just
  // before its removal, or until the extractor goes.
  THeldBookFolder FHeld;
  // The package reader over FStream; exists only during ExtractFrom.
  std::unique_ptr<book::TPackageSource> FSource;
  std::unique_ptr<book::TPackageReader> FReader;
  // Folders below the book folder found free of links during the current extraction, and the
  // one prepared last, so that the cost per entry does not grow with the number of entries. The
  // folders are kept sorted and looked up by halving: a book has few folders and lists them mostly
  // in order, and a hash set would cost the stub some 3 KiB of its size budget.
  std::vector<std::string> FVerifiedFolders;
  std::string FLastFolder;
};
