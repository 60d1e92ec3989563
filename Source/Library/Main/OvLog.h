// The engine log: "Log.txt" in the start directory and the debugger output, each
// line prefixed with the milliseconds since the log started and indented by level.
#pragma once

namespace ovkit {

int StartLog();
int StartLogFile();
int WriteLog(char const* text);
int WriteLogForward(char const* text);
int WriteLogFormat(char const* format, ...) __attribute__((format(printf, 1, 2)));
int WriteLogFormatWide(char16_t const* format, ...);
int LogIndentIn();
int LogIndentOut();
int SetLogFileOutput(int on);
// The folder the log is written to; engine start-up fills it with the start directory.
void SetLogFolder(char const* folder);
char const* GetLogFolder();

// On-screen log: needs the graphics device and fonts; starts when they exist.
int InitOnScreenLog();
int MakeOnScreenLogFont();
int EndOnScreenLog();
int DrawOnScreenLog();
int IsLogDrawOn();
int CanStartOnScreenLog();

}  // namespace ovkit
