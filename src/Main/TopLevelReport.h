// The report of an error that left the main procedure: first offered to the system's
// unhandled-exception filter, then shown in the "Application Error" box.
#pragma once

#include <exception>
#include <string>

// The box's text: "Exception <class> in module <file> at <offset>." and the message line.
std::string TopLevelReportText(const char* className, const std::string& message,
                               const void* raiseAddress);

// Hands the error to UnhandledExceptionFilter; when the filter leaves it to the system, this
// raises it to the system and does not return. Otherwise shows the box and returns.
void ReportTopLevelError(std::exception_ptr error);
