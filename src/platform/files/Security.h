// Folder security: the access list that keeps a folder to the user the program runs as, and
// the test whether a folder found on disk is kept as closed. A book folder lies at a path
// anybody can work out below a folder where every account may create folders, so whoever
// makes it, or may write into it, could change the book's files under the reader's programs.
#pragma once

#include <windows.h>

#include "platform/base/Handles.h"

// A self-relative security descriptor with an owner and an access list, as the system's
// security calls hand it out.
using TSecurityDescriptorPtr = TLocalMemory;

// What a folder kept to the current user looks like. Its access list is protected (nothing is
// inherited from the shared folders above) and gives full control to the current user, SYSTEM
// and the Administrators group, and to nobody else; subfolders and files inherit it. The owner
// is left to the system: the user, or the Administrators group for an elevated process.
// SYSTEM and the Administrators group are there because no folder can be kept from them anyway,
// and a reader may have run the book elevated before.
class TPrivateFolderSecurity {
 public:
  TPrivateFolderSecurity() noexcept;
  TPrivateFolderSecurity(const TPrivateFolderSecurity&) = delete;
  TPrivateFolderSecurity& operator=(const TPrivateFolderSecurity&) = delete;
  ~TPrivateFolderSecurity() = default;

  // The descriptor to create such a folder with; null when the current user cannot be read.
  PSECURITY_DESCRIPTOR Get() const { return FDescriptor.Get(); }

  // Whether a folder found with this security is as closed: its owner is one of the three
  // accounts, and its access list gives no other account a right to write, add, delete, change
  // attributes or change rights, neither on the folder nor on what is made in it later. A
  // missing access list gives everybody everything; an entry whose account cannot be read off
  // counts as another account's. Always false when Get() is null.
  bool Admits(PSECURITY_DESCRIPTOR found) const noexcept;
  // Whether the account is the current user, SYSTEM or the Administrators group.
  bool Trusts(PSID account) const;
  // The current user's account in its text form ("S-1-5-..."); empty when it cannot be read.
  const char* UserText() const { return FUserText; }

 private:
  PSID User() const;

  // The token's user, with room for the longest account there can be.
  alignas(TOKEN_USER) BYTE FUser[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE] = {};
  // A user's account is at most 184 characters long in text form.
  char FUserText[192] = {};
  TSecurityDescriptorPtr FDescriptor;
};
