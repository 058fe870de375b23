// Test helper: registers the desktop book viewer the way an installation would, as the value
// "AppPath" under HKLM\Software\Lumbrix\Pagorin, and removes the registration again.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

#include "platform/base/Handles.h"

class TViewerRegistration {
 public:
  static constexpr char kKey[] = "Software\\Lumbrix\\Pagorin";
  static constexpr char kValue[] = "AppPath";

  // view: the registry view to register in. Every build of the launcher reads the 32-bit view,
  // where the viewer's own installer writes; KEY_WOW64_64KEY stands for a registration that
  // only a 64-bit program made. Starts with no registration at all in that view.
  explicit TViewerRegistration(REGSAM view = KEY_WOW64_32KEY) : FView(view) { RemoveKey(); }
  ~TViewerRegistration() { RemoveKey(); }
  TViewerRegistration(const TViewerRegistration&) = delete;
  TViewerRegistration& operator=(const TViewerRegistration&) = delete;

  // A text value; type REG_SZ or REG_EXPAND_SZ (or any other, to store text under a wrong type).
  void SetPath(const std::string& path, DWORD type = REG_SZ) {
    Set(type, path.c_str(), static_cast<DWORD>(path.size() + 1));
  }
  void SetDword(DWORD number) { Set(REG_DWORD, &number, sizeof number); }
  // Leaves the key in place without the value.
  void RemoveValue() {
    TRegistryKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE | FView, key.Receive()) !=
        ERROR_SUCCESS)
      return;
    RegDeleteValueA(key.Get(), kValue);
  }
  // Removes "Pagorin", and "Lumbrix" with it when nothing else is left there.
  void RemoveKey() {
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kKey, FView, 0);
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, "Software\\Lumbrix", FView, 0);
  }

 private:
  void Set(DWORD type, const void* data, DWORD size) {
    TRegistryKey key;
    LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_SET_VALUE | FView,
                                  nullptr, key.Receive(), nullptr);
    if (result != ERROR_SUCCESS) throw std::runtime_error("cannot create the viewer's key");
    result = RegSetValueExA(key.Get(), kValue, 0, type, static_cast<const BYTE*>(data), size);
    if (result != ERROR_SUCCESS) throw std::runtime_error("cannot set the viewer's value");
  }

  REGSAM FView;
};
