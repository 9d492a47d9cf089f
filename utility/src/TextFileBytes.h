#pragma once
// The bytes that a text file of this platform holds for a UTF-16 text.

#include <windows.h>

#include <string>

namespace Tavrin {

// text in codePage, one character at a time, a surrogate pair being one character; every
// line break becomes CR LF, as text mode writes it. A character that the code page cannot
// hold (half a surrogate pair among them) becomes the code page's default character ('?'),
// as everywhere else in Windows: failing the conversion would lose the rest of the line.
std::string TextFileBytes(const std::wstring& text, UINT codePage);

} // namespace Tavrin
