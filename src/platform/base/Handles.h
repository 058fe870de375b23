// Owners of what the system hands out to the launcher: kernel handles, searches, registry keys,
// windows, fonts, COM strings, shell item lists and local memory, each closed exactly once when
// its owner goes; the viewer's process record with its two handles; and a scope guard for any
// other clean-up.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <shtypes.h>

#include <utility>

// One owner shape for every kind: Traits names the held type, its "none" value, what counts as
// held and how it is closed. Movable, not copyable.
template <class Traits>
class TOwned {
 public:
  using THeld = typename Traits::THeld;

  TOwned() = default;
  explicit TOwned(THeld value) : FValue(value) {}
  TOwned(const TOwned&) = delete;
  TOwned& operator=(const TOwned&) = delete;
  TOwned(TOwned&& other) noexcept : FValue(other.Release()) {}
  TOwned& operator=(TOwned&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  ~TOwned() { Reset(); }

  THeld Get() const { return FValue; }
  bool Valid() const { return Traits::Held(FValue); }
  explicit operator bool() const { return Valid(); }
  // Gives the value up without closing it.
  THeld Release() {
    THeld value = FValue;
    FValue = Traits::None();
    return value;
  }
  // Closes what is held and takes the new value.
  void Reset(THeld value = Traits::None()) {
    if (Traits::Held(FValue)) Traits::Close(FValue);
    FValue = value;
  }
  void Close() { Reset(); }
  // For a call that hands its result out through a pointer: closes what is held first.
  THeld* Receive() {
    Reset();
    return &FValue;
  }

 private:
  THeld FValue = Traits::None();
};

// Traits whose "none" is the null value of the type.
template <class T, auto CloseFunction>
struct TNullIsNone {
  using THeld = T;
  static THeld None() { return nullptr; }
  static bool Held(THeld value) { return value != nullptr; }
  static void Close(THeld value) { CloseFunction(value); }
};

// Kernel objects: files, mutexes, tokens, processes and threads. The system marks a failed
// open with INVALID_HANDLE_VALUE and other calls with null: both mean none.
struct TKernelHandleTraits {
  using THeld = HANDLE;
  static THeld None() { return INVALID_HANDLE_VALUE; }
  static bool Held(THeld value) { return value != nullptr && value != INVALID_HANDLE_VALUE; }
  static void Close(THeld value) { ::CloseHandle(value); }
};
using TKernelHandle = TOwned<TKernelHandleTraits>;

// A search of FindFirstFile, ended with FindClose.
struct TFindHandleTraits {
  using THeld = HANDLE;
  static THeld None() { return INVALID_HANDLE_VALUE; }
  static bool Held(THeld value) { return value != INVALID_HANDLE_VALUE; }
  static void Close(THeld value) { ::FindClose(value); }
};
using TFindHandle = TOwned<TFindHandleTraits>;

inline void CloseRegistryKey(HKEY key) { ::RegCloseKey(key); }
inline void DestroyWindowHandle(HWND window) { ::DestroyWindow(window); }
inline void DeleteFontHandle(HFONT font) { ::DeleteObject(font); }
inline void FreeComString(BSTR text) { ::SysFreeString(text); }
inline void FreeItemList(PIDLIST_ABSOLUTE list) { ::CoTaskMemFree(list); }
inline void FreeLocalMemory(void* memory) { ::LocalFree(memory); }

using TRegistryKey = TOwned<TNullIsNone<HKEY, &CloseRegistryKey>>;
using TWindowHandle = TOwned<TNullIsNone<HWND, &DestroyWindowHandle>>;
using TFontHandle = TOwned<TNullIsNone<HFONT, &DeleteFontHandle>>;
using TComString = TOwned<TNullIsNone<BSTR, &FreeComString>>;
// Item lists the shell hands out come from the COM task allocator.
using TItemList = TOwned<TNullIsNone<PIDLIST_ABSOLUTE, &FreeItemList>>;
// What the system allocates with LocalAlloc for the caller: security descriptors, their text
// form, message texts.
using TLocalMemory = TOwned<TNullIsNone<void*, &FreeLocalMemory>>;
// The record CreateProcess fills, owning the process and thread handles it receives.
class TProcessInformation : public PROCESS_INFORMATION {
 public:
  TProcessInformation() : PROCESS_INFORMATION{} {}
  TProcessInformation(const TProcessInformation&) = delete;
  TProcessInformation& operator=(const TProcessInformation&) = delete;
  ~TProcessInformation() { Close(); }
  // Closes both handles and zeroes the record.
  void Close() {
    if (hProcess) ::CloseHandle(hProcess);
    if (hThread) ::CloseHandle(hThread);
    Forget();
  }
  // Zeroes the record without closing anything, for a record that holds no handle of ours.
  void Forget() { static_cast<PROCESS_INFORMATION&>(*this) = PROCESS_INFORMATION{}; }
};

// Runs a clean-up when the scope is left, also when an error passes through.
template <class F>
class TFinally {
 public:
  explicit TFinally(F action) : FAction(std::move(action)) {}
  TFinally(const TFinally&) = delete;
  TFinally& operator=(const TFinally&) = delete;
  ~TFinally() { FAction(); }

 private:
  F FAction;
};
