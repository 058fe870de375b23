// The string-table entry that the string table's tests carry for LoadResString.
#pragma once

#define QUIVO_TEST_STRING_ID 4242
