#pragma once
// Opening a shell window on a folder with one item selected. The program uses the shell's
// SHOpenFolderAndSelectItems; a test puts a function of its own in its place, since the
// shell's window is a process of its own that outlives the program.

#include <windows.h>
#include <shlobj.h>

typedef HRESULT(WINAPI* OpenFolderAndSelectFunction)(PCIDLIST_ABSOLUTE folder, UINT count,
                                                     PCUITEMID_CHILD_ARRAY items, DWORD flags);

// Calls the function in place (the shell's unless a test replaced it).
HRESULT OpenFolderAndSelectItems(PCIDLIST_ABSOLUTE folder, UINT count, PCUITEMID_CHILD_ARRAY items, DWORD flags);

// Puts function in place (null: the shell's) and returns the one it replaces.
OpenFolderAndSelectFunction ReplaceOpenFolderAndSelect(OpenFolderAndSelectFunction function);
