/*
 * Sends calls through one atomic pointer that starts at the shell's function; a swap hands back
 * the previous pointer, so the caller can restore it later.
 */
#include "ShellOpenFolder.h"

#include <atomic>

namespace {

std::atomic<OpenFolderAndSelectFunction> g_function{&SHOpenFolderAndSelectItems};

} // namespace

HRESULT OpenFolderAndSelectItems(PCIDLIST_ABSOLUTE folder, UINT count, PCUITEMID_CHILD_ARRAY items, DWORD flags)
{
    return g_function.load()(folder, count, items, flags);
}

OpenFolderAndSelectFunction ReplaceOpenFolderAndSelect(OpenFolderAndSelectFunction function)
{
    return g_function.exchange(function ? function : &SHOpenFolderAndSelectItems);
}
