// Folder security over the system's security descriptors and their text form.
#include "platform/files/Security.h"

#include <sddl.h>

namespace {

// Rights that let an account change a folder or what is in it. Generic rights count too: an
// entry that only subfolders and files inherit may still carry them unmapped.
constexpr DWORD kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                FILE_DELETE_CHILD | FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC |
                                WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

}  // namespace

TPrivateFolderSecurity::TPrivateFolderSecurity() noexcept {
  TKernelHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return;
  DWORD length = 0;
  char* userText = nullptr;
  if (!::GetTokenInformation(token.Get(), TokenUser, FUser, sizeof FUser, &length) ||
      !::ConvertSidToStringSidA(User(), &userText)) {
    return;
  }
  const TLocalMemory userHolder(userText);
  ::lstrcpynA(FUserText, userText, sizeof FUserText);
  // P: protected, nothing inherited from above. OICI: files and subfolders inherit the entry.
  // FA: full control.
  char text[256];
  ::wsprintfA(text, "D:P(A;OICI;FA;;;%s)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", FUserText);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::ConvertStringSecurityDescriptorToSecurityDescriptorA(text, SDDL_REVISION_1, &descriptor,
                                                             nullptr)) {
    FDescriptor.Reset(descriptor);
  }
}

PSID TPrivateFolderSecurity::User() const {
  return reinterpret_cast<const TOKEN_USER*>(FUser)->User.Sid;
}

bool TPrivateFolderSecurity::Trusts(PSID account) const {
  return ::EqualSid(account, User()) || ::IsWellKnownSid(account, WinLocalSystemSid) ||
         ::IsWellKnownSid(account, WinBuiltinAdministratorsSid);
}

bool TPrivateFolderSecurity::Admits(PSECURITY_DESCRIPTOR found) const noexcept {
  PSID owner = nullptr;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL list = nullptr;
  // The owner may always change the access list, so it must be trusted whatever the list says.
  // No access list at all lets everybody do everything.
  if (!FDescriptor || !::GetSecurityDescriptorOwner(found, &owner, &defaulted) || !owner ||
      !Trusts(owner) || !::GetSecurityDescriptorDacl(found, &present, &list, &defaulted) ||
      !present || !list) {
    return false;
  }
  for (DWORD i = 0; i < list->AceCount; ++i) {
    void* item = nullptr;
    if (!::GetAce(list, i, &item)) return false;
    // Every kind of entry starts with the same header and mask; the plain and the conditional
    // allow entries have the account right behind them.
    const auto* entry = static_cast<ACCESS_ALLOWED_ACE*>(item);
    const BYTE type = entry->Header.AceType;
    const bool denies = type == ACCESS_DENIED_ACE_TYPE || type == ACCESS_DENIED_OBJECT_ACE_TYPE ||
                        type == ACCESS_DENIED_CALLBACK_ACE_TYPE ||
                        type == ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE;
    if (denies || !(entry->Mask & kChangeRights)) continue;
    // Object entries put their account elsewhere; nothing on a folder needs them.
    const bool named = type == ACCESS_ALLOWED_ACE_TYPE || type == ACCESS_ALLOWED_CALLBACK_ACE_TYPE;
    if (!named || !Trusts(const_cast<DWORD*>(&entry->SidStart))) return false;
  }
  return true;
}
