// Error classes of the platform layer.
#include "platform/base/Exceptions.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

// noinline keeps the return address that of the code raising the error.
__attribute__((noinline)) Exception::Exception(std::string message)
    : FMessage(std::move(message)), FRaiseAddress(__builtin_return_address(0)) {}

Exception::~Exception() = default;
const char* Exception::what() const noexcept { return FMessage.c_str(); }
const char* Exception::ClassName() const { return "Exception"; }

// One line for each class of the header.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define QUIVO_EXCEPTION_CLASS_MEMBERS(Name) \
  Name::~Name() = default;                  \
  const char* Name::ClassName() const { return #Name; }
// NOLINTEND(bugprone-macro-parentheses)

QUIVO_EXCEPTION_CLASS_MEMBERS(EStreamError)
QUIVO_EXCEPTION_CLASS_MEMBERS(EFileStreamError)
QUIVO_EXCEPTION_CLASS_MEMBERS(EFOpenError)
QUIVO_EXCEPTION_CLASS_MEMBERS(EFCreateError)
QUIVO_EXCEPTION_CLASS_MEMBERS(EReadError)
QUIVO_EXCEPTION_CLASS_MEMBERS(EWriteError)
QUIVO_EXCEPTION_CLASS_MEMBERS(EInvalidOperation)
QUIVO_EXCEPTION_CLASS_MEMBERS(EOutOfMemory)
QUIVO_EXCEPTION_CLASS_MEMBERS(EOutOfResources)
QUIVO_EXCEPTION_CLASS_MEMBERS(EResNotFound)
QUIVO_EXCEPTION_CLASS_MEMBERS(EReadFormError)
QUIVO_EXCEPTION_CLASS_MEMBERS(ERegistryException)
QUIVO_EXCEPTION_CLASS_MEMBERS(EOSError)
QUIVO_EXCEPTION_CLASS_MEMBERS(EInOutError)
QUIVO_EXCEPTION_CLASS_MEMBERS(EOleSysError)

#undef QUIVO_EXCEPTION_CLASS_MEMBERS

EInOutError::EInOutError(int errorCode)
    : Exception(IoErrorText(errorCode)), FErrorCode(errorCode) {}

EOleSysError::EOleSysError(std::string message, int32_t errorCode)
    : Exception(std::move(message)), FErrorCode(errorCode) {}

std::string IoErrorText(int errorCode) {
  switch (errorCode) {
    case 2:
      return "File not found";
    case 3:
      return "Invalid filename";
    case 4:
      return "Too many open files";
    case 5:
      return "File access denied";
    case 100:
      return "Read beyond end of file";
    case 101:
      return "Disk full";
    case 106:
      return "Invalid numeric input";
    default:
      return Format("I/O error %d", errorCode);
  }
}

// The header declares it printf-like, so the compiler checks every call's arguments.
std::string Format(const char* templ, ...) {  // NOLINT(cert-dcl50-cpp)
  va_list args;
  va_start(args, templ);
  va_list copy;
  va_copy(copy, args);
#ifdef _WIN32
  // The system C runtime's formatter, not the C99 one the compiler would substitute: the
  // templates here need nothing beyond %s, %d and %X, and the substitute adds 25 KiB.
  const int length = _vscprintf(templ, copy);
#else
  const int length = std::vsnprintf(nullptr, 0, templ, copy);
#endif
  va_end(copy);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
#ifdef _WIN32
  if (length > 0) (void)_vsnprintf(text.data(), text.size(), templ, args);
#else
  if (length > 0) (void)std::vsnprintf(text.data(), text.size() + 1, templ, args);
#endif
  va_end(args);
  return text;
}

std::string MessageWithPeriod(const std::string& message) {
  if (message.empty() || message.back() == '.') return message;
  return message + ".";
}

namespace {
THandlerErrorReport HandlerErrorReport = nullptr;
}  // namespace

void SetHandlerErrorReport(THandlerErrorReport report) noexcept { HandlerErrorReport = report; }

void ReportHandlerError(const std::exception& error) noexcept {
  if (HandlerErrorReport) HandlerErrorReport(error);
}
