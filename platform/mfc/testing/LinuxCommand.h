#pragma once
// Runs programs of the Linux host (ffprobe, ffmpeg, ln) from a test under Wine. Wine starts an
// ELF binary given by its Z: path, but hands back no process handle, so the command reports
// its exit code through a file that is renamed into place when it ends.

#include <windows.h>

#include <string>

// The Linux path of a Windows path, in UTF-8; empty when Wine cannot map it.
std::string UnixPath(const std::wstring& windowsPath);

// Runs command (UTF-8, no double quotes) with /bin/sh in workFolder, a Windows path, and waits
// up to timeoutMs. Returns the exit code, or -1 when it could not start or did not finish;
// output receives what it wrote to stdout and stderr.
int RunLinuxCommand(const std::wstring& workFolder, const std::string& command, std::string* output,
                    DWORD timeoutMs = 120000);

// Text quoted for the shell.
std::string ShellQuote(const std::string& text);
