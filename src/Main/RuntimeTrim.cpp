// Keeps parts of the C++ runtime that the launcher never needs out of the executable. The
// default terminate handler prints a demangled type name (some 45 KiB of demangler), and the
// library's out-of-line throw helpers pull in the whole exception-message string machinery.
// The launcher has no console to print to, so the terminate handler only ends the process, and
// the math error hook leaves every error to the library's usual handling (errno and the
// function's result) without the default hook's message to standard error. A throw helper is
// reached only through a fault of our own (an index past the end, say): it raises one of the
// platform's exceptions with a fixed text instead of the runtime's message, so the fault still
// ends in the top-level error report, with exit code 1.
#include <cstdlib>
#include <new>

#include "platform/base/Exceptions.h"

// These are the runtime's own hook names, replaced on purpose: the reserved names and the
// definitions inside std are the whole point, and the variadic one must match its declaration.
// NOLINTBEGIN(bugprone-reserved-identifier, cert-dcl37-c, cert-dcl51-cpp, cert-dcl58-cpp, cert-dcl50-cpp)

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

// The C runtime's start-up code installs this hook; zero is what the default one answers too.
extern "C" int _matherr(struct _exception*) { return 0; }

namespace {
// One raise for every helper keeps each of them a jump.
[[noreturn]] __attribute__((noinline)) void RaiseLibraryFault(const char* text) {
  throw Exception(text);
}
}  // namespace

// The library's headers declare these noreturn already (the platform's header above brings them
// in), and the attribute may only stand on the first declaration.
namespace std {
void __throw_bad_alloc() { throw std::bad_alloc(); }
void __throw_bad_array_new_length() { throw std::bad_alloc(); }
void __throw_length_error(const char*) { throw std::bad_alloc(); }
void __throw_logic_error(const char*) { RaiseLibraryFault("Logic error"); }
void __throw_out_of_range(const char*) { RaiseLibraryFault("Range check error"); }
void __throw_out_of_range_fmt(const char*, ...) { RaiseLibraryFault("Range check error"); }
void __throw_invalid_argument(const char*) { RaiseLibraryFault("Invalid argument"); }
void __throw_bad_function_call() { RaiseLibraryFault("Empty function called"); }
void __throw_system_error(int) { RaiseLibraryFault("System error"); }
void __throw_bad_cast() { RaiseLibraryFault("Invalid type cast"); }
}  // namespace std
// NOLINTEND(bugprone-reserved-identifier, cert-dcl37-c, cert-dcl51-cpp, cert-dcl58-cpp, cert-dcl50-cpp)
