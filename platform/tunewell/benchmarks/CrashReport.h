#pragma once
// Where a program died: an unhandled exception is written to a file (its code, the faulting
// address, the thread and its name, and the stack as module+offset) before the program ends
// with the exception's code, so a crash in a long run can be traced afterwards.

#include <string>

// From now on an unhandled exception in this process writes its report to path.
void ReportCrashesTo(const std::wstring& path);
// What the program is doing, written into a report: step is a string that lives as long as
// the program (a literal), count the number of the round it is in.
void NoteStep(const char* step, int count);
// Writes the stack of every other thread of this process to path, as a crash report does:
// taken when a call was refused for want of an answer, it shows where the platform hung.
void WriteThreadStacks(const std::wstring& path);
