#pragma once
// Names the calling thread for crash reports and debuggers where Windows can (Windows 10
// version 1607 and later); earlier versions have no thread names and the call does nothing.

void NameCurrentThread(const wchar_t* name);
