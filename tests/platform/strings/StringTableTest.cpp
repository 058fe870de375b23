// The string table: entries of the program's own table, and none for a missing entry.
#include "platform/strings/StringTable.h"

#include <gtest/gtest.h>

#include "tests/platform/strings/TestStrings.h"

namespace {

TEST(StringTableTest, LoadsEntriesOfTheProgramsTable) {
  EXPECT_EQ(LoadResString(QUIVO_TEST_STRING_ID), "Quivo test string");
  EXPECT_EQ(LoadResString(QUIVO_TEST_STRING_ID + 1u), "") << "no such entry";
}

}  // namespace
