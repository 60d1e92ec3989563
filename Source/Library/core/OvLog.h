// The engine log: "Log.txt" in the start directory and the debugger output, each
// line prefixed with the milliseconds since the log started and indented by level.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "Ovkit.h"

namespace ovkit {

int StartLog();
int StartLogFile();
int WriteLog(char const* text);
int WriteLogForward(char const* text);
int WriteLogFormat(char const* format, ...) __attribute__((format(printf, 1, 2)));
int WriteLogFormatWide(char16_t const* format, ...);
// The desktop run time's wide printf on 16-bit wide text (%s wide, %S narrow),
// bounded by `size` wide characters; the result is the full length.
int FormatWideVarArgs(char16_t* buffer, std::size_t size, char16_t const* format, std::va_list args);
int LogIndentIn();
int LogIndentOut();
// The folder the log is written to; engine start-up fills it with the start directory.
void SetLogFolder(char const* folder);
char const* GetLogFolder();

// The on-screen log's lines over the screen, at the flip: drawn by the life
// cycle's part of the log (OvLogScreen.h), nothing before it started.
int DrawOnScreenLog();
int IsLogDrawOn();

}  // namespace ovkit
