// Identifiers of the program's string-table entries (InfoDef.rc holds the texts).
#pragma once

// "Extracting Files...", the progress dialog's caption.
constexpr unsigned kSExtractingFiles = 65337;
