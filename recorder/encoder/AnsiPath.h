#pragma once
// Paths for the functions that take 8-bit text (the C file functions, LAME's tag writers),
// which read it in the process's ANSI code page. Only an exact conversion is handed out: a
// "best fit" look-alike ("take2.mp3" for "take².mp3") would open, and empty, another file.

#include <string>

// The path in the ANSI code page, or an empty string when it is empty or the code page
// cannot carry every character of it exactly.
std::string ToAnsiPath(const wchar_t* path);
