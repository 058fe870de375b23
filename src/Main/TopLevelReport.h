// The reports of an error that left the main procedure: a damaged book in a box of its own
// captioned with the application title; any other error first offered to the system's
// unhandled-exception filter, then shown in the "Application Error" box.
#pragma once

#include <string>

// The box's text: "Exception <class> in module <file> at <offset>." and the message line.
std::string TopLevelReportText(const char* className, const std::string& message,
                               const void* raiseAddress);

// Hands the exception being handled (call it from a handler) to UnhandledExceptionFilter;
// when the filter leaves it to the system, this raises it to the system and does not return.
// Otherwise shows the box and returns.
void ReportTopLevelError();

// Tells the reader, in one fixed text, that the book is damaged and where to get a whole one;
// the box is captioned with the application title (UTF-8).
void ReportDamagedBook(const std::string& title);
