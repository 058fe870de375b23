// The top-level error reports of the launcher.
#include "Main/TopLevelReport.h"

#include <windows.h>

#include <cstdint>
#include <exception>
#include <iterator>
#include <new>

#include "InfoDef/InfoDef.h"
#include "platform/base/Exceptions.h"
#include "platform/base/WideText.h"
#include "platform/strings/StringTable.h"

namespace {

// Our own exception code for errors handed to the system's filter; the "E" high nibble marks
// an application-defined error as the system expects.
constexpr DWORD kLauncherErrorCode = 0xE0515645;

struct TErrorFacts {
  std::string ClassName;
  std::string Message;
  const void* Address;
};

// Must stay out of line: the return address is then a place inside the calling function, whereas
// inlined it would belong to that function's own caller.
__attribute__((noinline)) const void* HereAddress() { return __builtin_return_address(0); }

// Rethrows the exception being handled, which needs no exception_ptr (and none of the
// runtime's code for one in the stub).
TErrorFacts DescribeError() {
  try {
    throw;
  } catch (const Exception& e) {
    return {e.ClassName(), e.Message(), e.RaiseAddress()};
  } catch (const std::bad_alloc&) {
    return {"EOutOfMemory", "Out of memory", HereAddress()};
  } catch (const std::exception& e) {
    return {"Exception", e.what(), HereAddress()};
  } catch (...) {
    return {"Exception", "", HereAddress()};
  }
}

std::string ModuleFileName(const void* address, uintptr_t& base) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCSTR>(address), &module)) {
    module = GetModuleHandleA(nullptr);
  }
  base = reinterpret_cast<uintptr_t>(module);
  // A file name is at most 255 characters, whatever the length of its path; a longer path
  // loses only its front here.
  wchar_t path[4 * MAX_PATH] = {};
  GetModuleFileNameW(module, path, std::size(path));
  const std::string name = Utf8From(path);
  const size_t slash = name.find_last_of("\\/:");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The report's texts are UTF-8 where they name the launcher's own file, and in the ANSI code
// page where they come from the system; text in that code page with a byte above 127 is
// almost never valid UTF-8, which tells the two apart.
std::wstring ShownText(const std::string& text) {
  const bool utf8 = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                        static_cast<int>(text.size()), nullptr, 0) > 0;
  return WideFrom(utf8 ? CP_UTF8 : CP_ACP, text);
}

}  // namespace

std::string TopLevelReportText(const char* className, const std::string& message,
                               const void* raiseAddress) {
  uintptr_t base = 0;
  const std::string module = ModuleFileName(raiseAddress, base);
  // Relative to the module's load address, so the number stays the same wherever the module is
  // loaded: base 0x00400000 and address 0x00401234 give 00001234.
  const auto offset = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(raiseAddress) - base);
  return Format("Exception %s in module %s at %08X.", className, module.c_str(), offset) + "\n" +
         MessageWithPeriod(message);
}

void ReportTopLevelError() {
  const TErrorFacts facts = DescribeError();

  EXCEPTION_RECORD record{};
  record.ExceptionCode = kLauncherErrorCode;
  record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
  record.ExceptionAddress = const_cast<void*>(facts.Address);
  CONTEXT context{};
  RtlCaptureContext(&context);
  EXCEPTION_POINTERS pointers{&record, &context};
  if (UnhandledExceptionFilter(&pointers) == EXCEPTION_CONTINUE_SEARCH) {
    // Left to the system: it ends the process the way it ends any unhandled error.
    RaiseException(kLauncherErrorCode, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  }

  const std::string text =
      TopLevelReportText(facts.ClassName.c_str(), facts.Message, facts.Address);
  MessageBoxW(nullptr, ShownText(text).c_str(), L"Application Error",
              MB_ICONERROR | MB_OK | MB_TASKMODAL);
}

void ReportDamagedBook(const std::string& title) {
  MessageBoxW(nullptr, WideFrom(CP_ACP, LoadResString(kSBookDamaged)).c_str(),
              WideFrom(CP_UTF8, title).c_str(), MB_ICONERROR | MB_OK | MB_TASKMODAL);
}
