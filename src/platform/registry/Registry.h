// Reading the registry: a root key, one open key at a time, and string values from it.
#pragma once

#include <windows.h>

#include <string>

#include "platform/base/Handles.h"

class TRegistry {
 public:
  TRegistry() = default;
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;
  ~TRegistry() = default;

  REGSAM Access() const { return FAccess; }
  void SetAccess(REGSAM access) { FAccess = access; }
  // Closes the open key, which belonged to the old root.
  void SetRootKey(HKEY rootKey);
  HKEY CurrentKey() const { return FCurrentKey.Get(); }

  // Whether the key can be opened with Access; it is closed again at once.
  bool KeyExists(const std::string& key);
  // Opens the key for reading, closing any key open before; false when it cannot be opened.
  // The registry view named in Access (KEY_WOW64_32KEY or KEY_WOW64_64KEY) applies here too,
  // so that both opens of a lookup see the same key.
  bool OpenKeyReadOnly(const std::string& key);
  // The value's text, up to its first NUL, environment references left as they are. "" when
  // no key is open, the value is missing or empty. Raises ERegistryException "Invalid data type
  // for '%s'" for a value that is not text and "Failed to get data for '%s'" when the data
  // cannot be read.
  std::string ReadString(const std::string& name);
  void CloseKey();

 private:
  // A key name starting with "\" is taken from the root; others from the open key, if any.
  HKEY BaseKeyFor(const std::string& key) const;
  static const char* SubKeyText(const std::string& key);

  HKEY FRootKey = HKEY_CURRENT_USER;
  REGSAM FAccess = KEY_ALL_ACCESS;
  TRegistryKey FCurrentKey;
};
