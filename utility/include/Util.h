#pragma once
// Static helpers: paths and files, system error texts, modules, hidden windows, GUID texts,
// random numbers, hashing, code-page conversion, splitting and formatting.
//
// Shared conventions: text is UTF-16 unless a function says otherwise; every count is in
// characters; output buffers belong to the caller and are never written beyond the count
// the caller passes; a null text pointer makes a function return at once (0, false or
// nothing). No function throws. Lists made by Split and parseCmdLine are given back with
// ClearMemForSplit, which frees them on the library's side.

#include <windows.h>

#include "HobwickApi.h"

namespace nsPlimsk {

class HOBWICK_API CUtil {
public:
    CUtil();
    ~CUtil();
    CUtil& operator=(const CUtil& other);

    // Paths and files.

    // out receives the module's folder with its trailing separator (null module: the
    // program). Two characters of count always stay free behind the system's name.
    static void GetModulePath(wchar_t* out, int count, HINSTANCE module);
    // Cuts path ('/' read as '\') after its backslash number level + 1 counted from the
    // end. Returns the length of that prefix; out receives it only when the length is below
    // count. 0 for bad arguments.
    static int GetParentPath(const wchar_t* path, wchar_t* out, int count, int level);
    // 1 when the path (file or folder) opens for reading; on 0 the last-error value is the
    // one the failed open set.
    static int IsFileExists(const wchar_t* path);
    // Nonzero when the file's size was read into size (folders fail); size is 0 otherwise.
    static int GetFileSize(const wchar_t* path, LARGE_INTEGER* size);
    // The shell's copy: silent, replaces an existing destination, creates missing folders.
    // Names of at most 259 characters; longer ones are refused. 1 on success.
    static int CopyFileExW(const wchar_t* from, const wchar_t* to);
    // The shell's delete of a list of NUL-separated names ended by two NULs. 1 on success.
    static int DelTree(const wchar_t* names);
    // Deletes folder with everything in it; 1 when the folder itself is gone. Read-only
    // files stay, and so do the folders that hold them.
    static int DeleteDirectory(const wchar_t* folder);
    static void ChangeRBackSlash(wchar_t* text, int count); // '/' to '\'
    static void ChangeBackSlash(wchar_t* text, int count);  // '\' to '/'
    static void ToLower(wchar_t* text, int count);
    static void ToUpper(wchar_t* text, int count);
    // Turns every '\' into '/' and ensures a trailing '/'; text needs room for one more.
    static void AddTailBackslash(wchar_t* text);
    // out (length of fullName plus two) receives the folder part with '/' separators.
    static void ParsePathFromFullName(wchar_t* out, wchar_t* fullName);
    // Joins base (null: the program's folder) and name; the join is cut to 1039 and to
    // count - 1 characters. False only for a null name or out.
    static bool GenericAbsFullPath(const wchar_t* base, const wchar_t* name, wchar_t* out, int count);
    // Resolves a name with a leading "./" and leading "../" groups against base (null: the
    // program's folder); '\' counts as '/', and a run of separators as one. A base that does
    // not end with a separator names a file, and the name is resolved beside it (in its
    // parent), except a bare "\\server\share". The groups climb the folder that the system
    // makes of the base's "." and "..". False, with out empty, when they climb past the base's
    // root (its drive or share) or the result does not fit in count characters.
    static bool ParseRelatedName(wchar_t* out, wchar_t* name, int count, wchar_t* base);
    // Writes path's name relative to base into out (empty when it does not fit), comparing
    // whole components, a run of either separator ending one. base is a folder whether or not
    // it ends with a separator, and the folder that the system makes of its "." and "..".
    // Both names must have the same root, drive "x:" or "\\server\share" (also in the long
    // form "\\?\UNC\server\share"); under different roots (or without one) out stays
    // empty. Lower-cases both texts and turns path's '\' into '/' in place. Always returns
    // false.
    static bool GetRelatedName(wchar_t* path, wchar_t* out, int count, wchar_t* base);

    // System and modules.

    // out receives the system's text for the code without its final line feed, cut to
    // count - 1 characters; empty when the system has no text for the code.
    static void GetErrorMessage(wchar_t* out, int count, unsigned long errorCode);
    // Creates clsid's object straight from the DLL's DllGetClassObject, without
    // registration. Returns the module, which the caller then owns with the reference in
    // *object; on any failure the module is freed, *object is null and null is returned.
    static HINSTANCE CreateInstanceFromDll(const wchar_t* dllPath, const GUID& clsid, const GUID& iid, void** object);
    // Call the DLL's self-registration entry points; the DLL stays loaded.
    static void DllRegisterServer(const wchar_t* dllPath);
    static void DllUnRegisterServer(const wchar_t* dllPath);
    // Starts file (relative to folder, null: the program's folder) with the shell and
    // waits up to timeout ms. *process receives the process, which the caller closes.
    static void SimpleRunApp(HANDLE* process, wchar_t* file, wchar_t* folder, wchar_t* parameters, int show,
                             unsigned long timeout);
    // Gives a windowed program a console that shows standard output unbuffered.
    static void InitConsoleWindow();
    // A hidden window of a class registered here (null or empty name: a fresh GUID text,
    // at most 63 characters). Null when the class exists already or the name is too long;
    // a failed window creation also shows the system's text in a box.
    static HWND CreateHideMsgWindow(WNDPROC procedure, const wchar_t* className, HWND parent);

    // Text.

    // A new GUID text ("{XXXXXXXX-XXXX-xxxx-XXXX-XXXXXXXXXXXX}") cut to count (at most 38)
    // characters; out holds count + 1.
    static void GenericRandomGUID(wchar_t* out, int count);
    // A random number between 1 and 10^digits + 1 (digits 1 to 20), seeded from the clock
    // at every call; the text is cut to count - 1 characters.
    static void GetRandomNum(wchar_t* out, int count, int digits);
    // 31-bit hash of 8-bit text: h = h * 131 + byte (signed), from seed.
    static unsigned int GetHash(const char* text, unsigned int seed);
    // Code-page conversion of a NUL-terminated text. Size 0: the size needed with the NUL.
    // Otherwise the units written (the text cut at a character boundary when it does not
    // fit, always NUL-terminated), 0 when it cannot be converted, -1 for a missing or
    // negative out.
    static int WToMBytes(const wchar_t* text, unsigned char* out, int outSize, unsigned int codePage);
    static int MToWBytes(const unsigned char* text, wchar_t* out, int outCount, unsigned int codePage);
    // Stores up to maxCount tokens of text (separated by runs of delimiter characters) as
    // new strings in a new list; list must be null on entry. Returns the count stored; with
    // none stored no list is made.
    static int Split(wchar_t**& list, int maxCount, wchar_t* text, wchar_t* delimiters);
    // Frees the first count strings of a list made here and the list; list becomes null.
    static void ClearMemForSplit(wchar_t**& list, int count);
    // A narrow printf-style format (Microsoft rules) into out as UTF-16 from the ANSI code
    // page, at most outCount / 2 - 1 characters. 0, or -1 for a missing out or count.
    static int FormatStr(wchar_t* out, int outCount, const char* format, ...);
    // Splits a command line into its switches: all those introduced by " -", in order,
    // then all those introduced by " /". A switch's text runs from behind its introducer to
    // the next introducer of either kind or the end, trimmed; empty ones are skipped.
    // Returns the count stored in a new list (none stored: no list is made).
    static int parseCmdLine(wchar_t* cmdLine, wchar_t**& list, int maxCount);
};

} // namespace nsPlimsk
