// Identifiers of the program's string-table entries (InfoDef.rc holds the texts).
#pragma once

// "Extracting Files...", the progress dialog's caption.
constexpr unsigned kSExtractingFiles = 65337;
// The one text of the box that tells the reader their copy of the book is damaged.
constexpr unsigned kSBookDamaged = 65338;
