// The platform's error classes. Each carries its class name (shown by the top-level report),
// its message, and the code address that raised it, so the report can name module and offset.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

// The virtual members of every class here are defined once, in Exceptions.cpp, rather than
// inline: the compiler emits each inline one apart, in a section with unwind information of its
// own, which for so many small classes came to some 3 KiB of the launcher.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message);
  ~Exception() override;
  const char* what() const noexcept override;
  const std::string& Message() const { return FMessage; }
  virtual const char* ClassName() const;
  // Code address inside the function that constructed the error.
  const void* RaiseAddress() const { return FRaiseAddress; }

 private:
  std::string FMessage;
  const void* FRaiseAddress;
};

// A class name and a base cannot be parenthesised.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define QUIVO_EXCEPTION_CLASS(Name, Base)   \
  class Name : public Base {                \
   public:                                  \
    using Base::Base;                       \
    ~Name() override;                       \
    const char* ClassName() const override; \
  }
// NOLINTEND(bugprone-macro-parentheses)

QUIVO_EXCEPTION_CLASS(EStreamError, Exception);
QUIVO_EXCEPTION_CLASS(EFileStreamError, EStreamError);
QUIVO_EXCEPTION_CLASS(EFOpenError, EFileStreamError);
QUIVO_EXCEPTION_CLASS(EFCreateError, EFileStreamError);
QUIVO_EXCEPTION_CLASS(EReadError, EStreamError);
QUIVO_EXCEPTION_CLASS(EWriteError, EStreamError);
QUIVO_EXCEPTION_CLASS(EInvalidOperation, Exception);
QUIVO_EXCEPTION_CLASS(EOutOfMemory, Exception);
QUIVO_EXCEPTION_CLASS(EOutOfResources, EOutOfMemory);
QUIVO_EXCEPTION_CLASS(EResNotFound, Exception);
QUIVO_EXCEPTION_CLASS(EReadFormError, Exception);
QUIVO_EXCEPTION_CLASS(ERegistryException, Exception);
QUIVO_EXCEPTION_CLASS(EOSError, Exception);

#undef QUIVO_EXCEPTION_CLASS

// An I/O error chosen by its system error code; the text follows the code (see IoErrorText).
class EInOutError : public Exception {
 public:
  explicit EInOutError(int errorCode);
  ~EInOutError() override;
  const char* ClassName() const override;
  int ErrorCode() const { return FErrorCode; }

 private:
  int FErrorCode;
};

// A failure code from a COM object, such as the browser control.
class EOleSysError : public Exception {
 public:
  EOleSysError(std::string message, int32_t errorCode);
  ~EOleSysError() override;
  const char* ClassName() const override;
  int32_t ErrorCode() const { return FErrorCode; }

 private:
  int32_t FErrorCode;
};

// Errors raised in event handlers: the system called the handler, so no caller of ours is on
// the stack to take them. The application object, which sits above the controls that run the
// handlers, installs the report while it exists; without one they are dropped. The report
// raises nothing: it runs inside a window procedure, which no error can leave.
using THandlerErrorReport = void (*)(const std::exception& error) noexcept;
void SetHandlerErrorReport(THandlerErrorReport report) noexcept;
void ReportHandlerError(const std::exception& error) noexcept;

// "File not found", "File access denied", ... or "I/O error %d".
std::string IoErrorText(int errorCode);

// printf-style formatting into a std::string, for the platform's message templates.
std::string Format(const char* templ, ...) __attribute__((format(printf, 1, 2)));

// The message of an error as reports show it: with "." added unless empty or already there.
std::string MessageWithPeriod(const std::string& message);
