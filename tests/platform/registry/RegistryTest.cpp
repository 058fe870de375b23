// TRegistry: key tests, read-only opening and the string value rules.
#include "platform/registry/Registry.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/base/Exceptions.h"
#include "platform/base/Handles.h"
#include "tests/support/RaisesError.h"
#include "tests/support/win/RegistryViews.h"

namespace {

// A key of our own under HKEY_CURRENT_USER, filled with values of every kind, removed afterwards.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, FKeyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, FKey.Receive(), nullptr),
              ERROR_SUCCESS);
    Set("Text", REG_SZ, std::string("C:\\Viewer\\viewer.exe") + '\0');
    Set("Expand", REG_EXPAND_SZ, std::string("%SystemRoot%\\viewer.exe") + '\0');
    Set("Empty", REG_SZ, "");
    Set("Inner", REG_SZ, std::string("before\0after", 12) + '\0');
    Set("Unterminated", REG_SZ, "abc");
    Set("Number", REG_DWORD, std::string("\x01\x00\x00\x00", 4));
    Set("Bytes", REG_BINARY, "xyz");
  }
  void TearDown() override {
    FKey.Close();
    ::RegDeleteKeyA(HKEY_CURRENT_USER, FKeyPath.c_str());
  }
  void Set(const char* name, DWORD type, const std::string& data) {
    ::RegSetValueExA(FKey.Get(), name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                     static_cast<DWORD>(data.size()));
  }

  const std::string FKeyPath =
      "Software\\QuivoTest\\Registry" + std::to_string(::GetCurrentProcessId());
  TRegistryKey FKey;
};

TEST_F(RegistryTest, KeyExistsOpensWithTheAccessAndClosesAgain) {
  TRegistry registry;
  registry.SetAccess(KEY_READ);
  registry.SetRootKey(HKEY_CURRENT_USER);
  EXPECT_TRUE(registry.KeyExists(FKeyPath));
  EXPECT_EQ(registry.CurrentKey(), nullptr);
  EXPECT_FALSE(registry.KeyExists(FKeyPath + "\\Missing"));
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(registry.KeyExists(FKeyPath));
}

TEST_F(RegistryTest, ReadStringFollowsTheValueRules) {
  TRegistry registry;
  registry.SetRootKey(HKEY_CURRENT_USER);
  EXPECT_EQ(registry.ReadString("Text"), "") << "no key open yet";
  ASSERT_TRUE(registry.OpenKeyReadOnly(FKeyPath));

  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {{"Text", "C:\\Viewer\\viewer.exe"},
                        {"Expand", "%SystemRoot%\\viewer.exe"},
                        {"Empty", ""},
                        {"Missing", ""},
                        {"Inner", "before"},
                        {"Unterminated", "abc"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(registry.ReadString(c.name), c.expected);
  }

  for (const char* name : {"Number", "Bytes"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(testsupport::RaisesError<ERegistryException>(
        [&] { registry.ReadString(name); }, std::string("Invalid data type for '") + name + "'"));
  }
}

TEST_F(RegistryTest, OpenKeyReadOnlyRefusesMissingKeysAndCloseKeyForgets) {
  TRegistry registry;
  registry.SetRootKey(HKEY_CURRENT_USER);
  EXPECT_FALSE(registry.OpenKeyReadOnly(FKeyPath + "\\Missing"));
  ASSERT_TRUE(registry.OpenKeyReadOnly(FKeyPath));
  EXPECT_NE(registry.CurrentKey(), nullptr);
  registry.CloseKey();
  EXPECT_EQ(registry.CurrentKey(), nullptr);
  EXPECT_EQ(registry.ReadString("Text"), "");
}

// The registry view chosen in the access governs both the test-open and the read-only open, so
// that one lookup never mixes the two views of HKEY_LOCAL_MACHINE\Software.
TEST(RegistryViewTest, TheViewInTheAccessAppliesToEveryOpen) {
  if (!testsupport::HasTwoRegistryViews()) GTEST_SKIP() << "a 32-bit system has one view only";
  const std::string key = "Software\\QuivoTest\\View" + std::to_string(::GetCurrentProcessId());
  const std::string text = "only in the 32-bit view";
  {
    TRegistryKey created;
    ASSERT_EQ(
        ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0,
                          KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, created.Receive(), nullptr),
        ERROR_SUCCESS);
    ::RegSetValueExA(created.Get(), "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>(text.size() + 1));
  }

  struct Case {
    const char* name;
    REGSAM view;
    bool found;
  };
  for (const Case& c :
       {Case{"32-bit view", KEY_WOW64_32KEY, true}, Case{"64-bit view", KEY_WOW64_64KEY, false}}) {
    SCOPED_TRACE(c.name);
    TRegistry registry;
    registry.SetAccess(KEY_READ | c.view);
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(registry.KeyExists(key), c.found);
    EXPECT_EQ(registry.OpenKeyReadOnly(key), c.found);
    EXPECT_EQ(registry.ReadString("Text"), c.found ? text : "");
  }
  ::RegDeleteKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), KEY_WOW64_32KEY, 0);
  ::RegDeleteKeyExA(HKEY_LOCAL_MACHINE, "Software\\QuivoTest", KEY_WOW64_32KEY, 0);
}

}  // namespace
