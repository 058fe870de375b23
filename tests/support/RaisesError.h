// One check for "this action raises exactly this error class with exactly this text", so that
// every test expecting an error says so the same way: it fails when nothing is raised, when
// another class is raised (a subclass included) and when the text differs.
//   EXPECT_TRUE(testsupport::RaisesError<EFOpenError>([&] { Open(path); }, "Cannot open file " +
//   path));
// Returning an AssertionResult keeps the failure at the caller's line.
#pragma once

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include <gtest/gtest.h>

namespace testsupport {

inline std::string ClassNameOf(const std::type_info& type) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? name.get() : type.name();
}

// `expected` is the text itself, or a callable that works it out from the error raised, for
// texts that follow the error's own fields (a system error code, say); such a callable may
// check those fields with EXPECT_* too. The text compared is what(), which the platform's
// errors keep as their message.
template <class Error, class Action, class Expected>
::testing::AssertionResult RaisesError(Action&& action, Expected&& expected) {
  static_assert(std::is_base_of_v<std::exception, Error>);
  const std::string wanted = ClassNameOf(typeid(Error));
  try {
    std::forward<Action>(action)();
  } catch (const std::exception& raised) {
    if (typeid(raised) != typeid(Error)) {
      return ::testing::AssertionFailure() << "raised " << ClassNameOf(typeid(raised)) << " (\""
                                           << raised.what() << "\") instead of " << wanted;
    }
    const auto& error = dynamic_cast<const Error&>(raised);
    std::string text;
    if constexpr (std::is_invocable_v<Expected, const Error&>) {
      text = std::forward<Expected>(expected)(error);
    } else {
      text = std::string_view(expected);
    }
    if (text != error.what()) {
      return ::testing::AssertionFailure() << "raised " << wanted << " with \"" << error.what()
                                           << "\" instead of \"" << text << "\"";
    }
    return ::testing::AssertionSuccess();
  } catch (...) {
    return ::testing::AssertionFailure()
           << "raised something that is no std::exception instead of " << wanted;
  }
  return ::testing::AssertionFailure() << "raised no error; expected " << wanted;
}

}  // namespace testsupport
