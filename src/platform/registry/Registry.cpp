// TRegistry over RegOpenKeyExA and RegQueryValueExA.
#include "platform/registry/Registry.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/base/Exceptions.h"

void TRegistry::SetRootKey(HKEY rootKey) {
  if (rootKey == FRootKey) return;
  CloseKey();
  FRootKey = rootKey;
}

HKEY TRegistry::BaseKeyFor(const std::string& key) const {
  const bool relative = key.empty() || key.front() != '\\';
  return relative && FCurrentKey ? FCurrentKey.Get() : FRootKey;
}

const char* TRegistry::SubKeyText(const std::string& key) {
  return key.c_str() + (!key.empty() && key.front() == '\\' ? 1 : 0);
}

bool TRegistry::KeyExists(const std::string& key) {
  TRegistryKey opened;
  return ::RegOpenKeyExA(BaseKeyFor(key), SubKeyText(key), 0, FAccess, opened.Receive()) ==
         ERROR_SUCCESS;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  TRegistryKey opened;
  const REGSAM view = FAccess & (KEY_WOW64_32KEY | KEY_WOW64_64KEY);
  const LSTATUS status =
      ::RegOpenKeyExA(BaseKeyFor(key), SubKeyText(key), 0, KEY_READ | view, opened.Receive());
  if (status != ERROR_SUCCESS) return false;
  FCurrentKey = std::move(opened);
  return true;
}

std::string TRegistry::ReadString(const std::string& name) {
  if (!FCurrentKey) return {};
  DWORD type = REG_NONE;
  DWORD size = 0;
  if (::RegQueryValueExA(FCurrentKey.Get(), name.c_str(), nullptr, &type, nullptr, &size) !=
          ERROR_SUCCESS ||
      size == 0) {
    return {};
  }
  std::vector<char> data(size);
  if (::RegQueryValueExA(FCurrentKey.Get(), name.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS) {
    throw ERegistryException(Format("Failed to get data for '%s'", name.c_str()));
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    throw ERegistryException(Format("Invalid data type for '%s'", name.c_str()));
  }
  // The stored text need not end with a NUL; never read past the bytes that came back.
  const size_t length = ::strnlen(data.data(), std::min<size_t>(size, data.size()));
  return std::string(data.data(), length);
}

void TRegistry::CloseKey() { FCurrentKey.Close(); }
