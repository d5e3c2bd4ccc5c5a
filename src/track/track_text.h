// Formatted text appended to a string, for the writers of track files and
// the readers' reports.
#pragma once
#include <cstdarg>
#include <string>

void track_appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same with the arguments in a va_list (left for the caller to end).
void track_vappendf(std::string& out, const char* format, va_list args);
