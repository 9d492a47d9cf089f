// Path and file helpers of CUtil.

#include "Util.h"

#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "afxfilefind.h"

namespace nsPlimsk {

namespace {

// Shell name lists need a second NUL; a 261-character buffer holds 259 characters and both.
constexpr size_t kShellNameBuffer = MAX_PATH + 1;
constexpr size_t kJoinBuffer = 1040;
constexpr size_t kModuleFolderBuffer = 260;
constexpr size_t kDeleteNameBuffer = 500;

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

size_t SkipSeparators(const wchar_t* text, size_t at)
{
    while (IsSeparator(text[at]))
        ++at;
    return at;
}

// Where the component behind the separator at end ends; end itself at the end of the text.
size_t NextComponentEnd(const wchar_t* text, size_t end)
{
    return text[end] ? end + 1 + wcscspn(text + end + 1, L"\\/") : end;
}

// The long form "\\?\UNC\server\share" (or with "." for "?") of a network name, either
// separator, any case.
bool IsLongNetworkName(const wchar_t* text)
{
    return (text[2] == L'?' || text[2] == L'.') && IsSeparator(text[3]) && towlower(text[4]) == L'u' &&
           towlower(text[5]) == L'n' && towlower(text[6]) == L'c' && IsSeparator(text[7]);
}

// The length of a network name's root "\\server\share", either separator (as far as the
// text has a server and a share), in the long form "\\?\UNC\server\share"; 0 for any
// other name.
size_t NetworkRootLength(const wchar_t* text)
{
    if (!IsSeparator(text[0]) || !IsSeparator(text[1]))
        return 0;
    const size_t end = NextComponentEnd(text, 2 + wcscspn(text + 2, L"\\/"));
    return IsLongNetworkName(text) ? NextComponentEnd(text, NextComponentEnd(text, end)) : end;
}

// The length of the root of a lower-cased full name: "x:", or "\\server\share" with both
// named; 0 when the name has none, and so cannot be related to another.
size_t RootLength(const wchar_t* text)
{
    if (text[0] >= L'a' && text[0] <= L'z' && text[1] == L':')
        return 2;
    const size_t length = NetworkRootLength(text);
    if (length == 0)
        return 0;
    const size_t serverEnd = 2 + wcscspn(text + 2, L"\\/");
    return serverEnd > 2 && length > serverEnd + 1 ? length : 0;
}

// Both roots are one, whichever separators they are written with.
bool SameRoot(const wchar_t* path, const wchar_t* base, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (path[i] != base[i] && !(IsSeparator(path[i]) && IsSeparator(base[i])))
            return false;
    return true;
}

// Where a climb of levels folders up from folder cuts it: behind the separator run of the
// folder that the climb reaches. A run of separators is one, and the runs of a network name's
// root do not count. A "." in the folder is no level and a ".." takes one away, as the system
// reads them. npos when the climb passes the root.
size_t ClimbCut(const std::wstring& folder, int levels)
{
    std::vector<size_t> runEnds;
    for (size_t at = NetworkRootLength(folder.c_str()); at < folder.size();) {
        if (IsSeparator(folder[at])) {
            at = SkipSeparators(folder.c_str(), at);
            runEnds.push_back(at);
        } else {
            ++at;
        }
    }
    if (runEnds.empty())
        return levels == 0 ? folder.size() : std::wstring::npos;
    // Each level up passes one folder and needs another in front of it.
    size_t last = runEnds.size() - 1;
    for (int pending = levels; pending > 0; --last) {
        if (last == 0)
            return std::wstring::npos;
        const size_t start = runEnds[last - 1];
        const std::wstring component = folder.substr(start, wcscspn(folder.c_str() + start, L"\\/"));
        if (component == L"..")
            ++pending;
        else if (component != L".")
            --pending;
    }
    return runEnds[last];
}

// The folder that a lower-cased name with a root of rootLength stands for, as the system
// reads it: "." and ".." resolved (no ".." climbs past the root), '/' between folders.
std::wstring ResolvedFolder(const wchar_t* name, size_t rootLength)
{
    std::vector<std::wstring> components;
    for (size_t at = SkipSeparators(name, rootLength); name[at]; at = SkipSeparators(name, at)) {
        const size_t length = wcscspn(name + at, L"\\/");
        const std::wstring component(name + at, length);
        if (component == L"..") {
            if (!components.empty())
                components.pop_back();
        } else if (component != L".") {
            components.push_back(component);
        }
        at += length;
    }
    std::wstring folder(name, rootLength);
    for (const std::wstring& component : components)
        folder += L'/' + component;
    return folder;
}

// An up-group: ".." and a run of separators. Returns where the name goes on behind it, or at
// itself when no group starts there.
size_t SkipUpGroup(const wchar_t* name, size_t at)
{
    if (name[at] == L'.' && name[at + 1] == L'.' && IsSeparator(name[at + 2]))
        return SkipSeparators(name, at + 2);
    return at;
}

std::wstring ModuleFolder(size_t count)
{
    std::wstring folder(count, L'\0');
    CUtil::GetModulePath(&folder[0], static_cast<int>(count), nullptr);
    folder.resize(wcslen(folder.c_str()));
    return folder;
}

// Copies text into a zero-filled shell name list with '/' turned into '\'.
bool ToShellName(const wchar_t* text, wchar_t (&buffer)[kShellNameBuffer])
{
    const size_t length = wcslen(text);
    if (length > kShellNameBuffer - 2)
        return false;
    for (size_t i = 0; i < length; ++i)
        buffer[i] = text[i] == L'/' ? L'\\' : text[i];
    return true;
}

void ReplaceChar(wchar_t* text, int count, wchar_t from, wchar_t to)
{
    if (!text)
        return;
    for (int i = 0; i < count; ++i)
        if (text[i] == from)
            text[i] = to;
}

// Writes text into out when it fits with its NUL; else leaves out empty.
bool PutIfFits(const std::wstring& text, wchar_t* out, int count)
{
    if (text.size() >= static_cast<size_t>(count))
        return false;
    wmemcpy(out, text.c_str(), text.size() + 1);
    return true;
}

} // namespace

CUtil::CUtil() = default;

CUtil::~CUtil() = default;

CUtil& CUtil::operator=(const CUtil&)
{
    return *this;
}

void CUtil::GetModulePath(wchar_t* out, int count, HINSTANCE module)
{
    if (!out || count <= 0)
        return;
    wmemset(out, L'\0', static_cast<size_t>(count));
    if (count <= 2)
        return;
    GetModuleFileNameW(module, out, static_cast<DWORD>(count - 2));
    for (int i = static_cast<int>(wcslen(out)) - 1; i >= 0; --i) {
        if (IsSeparator(out[i])) {
            out[i + 1] = L'\0';
            return;
        }
        if (out[i] == L':') {
            // "C:prog.exe" names the drive's current folder: the result is "C:/".
            out[i + 1] = L'/';
            out[i + 2] = L'\0';
            return;
        }
    }
}

int CUtil::GetParentPath(const wchar_t* path, wchar_t* out, int count, int level)
{
    if (!path || !*path || !out || count <= 0 || level < 0)
        return 0;
    std::wstring copy(path);
    std::replace(copy.begin(), copy.end(), L'/', L'\\');
    size_t length = copy.size();
    for (size_t i = copy.size(); i-- > 0;) {
        if (copy[i] != L'\\')
            continue;
        if (level == 0) {
            length = i + 1;
            break;
        }
        --level;
    }
    if (length < static_cast<size_t>(count)) {
        wmemcpy(out, copy.c_str(), length);
        out[length] = L'\0';
    }
    return static_cast<int>(length);
}

int CUtil::IsFileExists(const wchar_t* path)
{
    if (!path)
        return 0;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0; // the caller reads the open's last-error value
    CloseHandle(file);
    return 1;
}

int CUtil::GetFileSize(const wchar_t* path, LARGE_INTEGER* size)
{
    if (!size)
        return 0;
    size->QuadPart = 0;
    if (!path)
        return 0;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    const BOOL read = GetFileSizeEx(file, size);
    CloseHandle(file);
    return read;
}

int CUtil::CopyFileExW(const wchar_t* from, const wchar_t* to)
{
    if (!from || !to)
        return 0;
    wchar_t source[kShellNameBuffer] = {};
    wchar_t destination[kShellNameBuffer] = {};
    // A cut name would copy from or to another file than the caller named.
    if (!ToShellName(from, source) || !ToShellName(to, destination)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_COPY;
    operation.pFrom = source;
    operation.pTo = destination;
    operation.fFlags = FOF_MULTIDESTFILES | FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR;
    return SHFileOperationW(&operation) == 0 ? 1 : 0;
}

int CUtil::DelTree(const wchar_t* names)
{
    if (!names)
        return 0;
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = names;
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION;
    return SHFileOperationW(&operation) == 0 ? 1 : 0;
}

int CUtil::DeleteDirectory(const wchar_t* folder)
{
    if (!folder || !*folder)
        return 0;
    // A link (symbolic link or junction) goes itself: searching through it would empty the
    // folder it points to, which is not ours to delete.
    std::wstring named(folder);
    while (named.size() > 1 && IsSeparator(named.back()))
        named.pop_back();
    const DWORD attributes = GetFileAttributesW(named.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return RemoveDirectoryW(named.c_str()) ? 1 : 0;
    // Without its separator the entries' names would be joined onto the folder's own name
    // and other files than the folder's could be hit.
    std::wstring base(folder);
    if (!IsSeparator(base.back()))
        base += L'\\';

    CFileFind find;
    BOOL more = find.FindFile((base + L"*.*").c_str());
    while (more) {
        more = find.FindNextFile();
        if (find.IsDots())
            continue;
        const std::wstring name = base + find.GetFileName().str();
        // An entry whose full name does not fit the name buffer stays, and so does the folder.
        if (name.size() + 1 >= kDeleteNameBuffer)
            continue;
        if (find.MatchesMask(FILE_ATTRIBUTE_REPARSE_POINT) && find.IsDirectory())
            RemoveDirectoryW(name.c_str());
        else if (find.IsDirectory())
            DeleteDirectory((name + L'\\').c_str());
        else
            DeleteFileW(name.c_str());
    }
    find.Close();
    return RemoveDirectoryW(base.c_str()) ? 1 : 0;
}

void CUtil::ChangeRBackSlash(wchar_t* text, int count)
{
    ReplaceChar(text, count, L'/', L'\\');
}

void CUtil::ChangeBackSlash(wchar_t* text, int count)
{
    ReplaceChar(text, count, L'\\', L'/');
}

void CUtil::ToLower(wchar_t* text, int count)
{
    if (!text)
        return;
    for (int i = 0; i < count; ++i)
        text[i] = towlower(text[i]);
}

void CUtil::ToUpper(wchar_t* text, int count)
{
    if (!text)
        return;
    for (int i = 0; i < count; ++i)
        text[i] = towupper(text[i]);
}

void CUtil::AddTailBackslash(wchar_t* text)
{
    if (!text)
        return;
    const size_t length = wcslen(text);
    ChangeBackSlash(text, static_cast<int>(length));
    if (length == 0 || text[length - 1] != L'/') {
        text[length] = L'/';
        text[length + 1] = L'\0';
    }
}

void CUtil::ParsePathFromFullName(wchar_t* out, wchar_t* fullName)
{
    if (!out || !fullName)
        return;
    const size_t length = wcslen(fullName);
    for (size_t i = 0; i <= length; ++i)
        out[i] = fullName[i] == L'\\' ? L'/' : fullName[i];
    for (size_t i = length; i-- > 0;) {
        if (out[i] == L':' && length > 2) {
            out[i + 1] = L'/';
            out[i + 2] = L'\0';
            return;
        }
        if (out[i] == L'/' && i != length - 1) {
            out[i + 1] = L'\0';
            return;
        }
    }
}

bool CUtil::GenericAbsFullPath(const wchar_t* base, const wchar_t* name, wchar_t* out, int count)
{
    if (!name || !out)
        return false;
    if (count <= 0)
        return true;
    std::wstring join;
    if (base) {
        join = base;
        std::replace(join.begin(), join.end(), L'\\', L'/');
        if (join.empty() || join.back() != L'/')
            join += L'/';
    } else {
        join = ModuleFolder(kJoinBuffer);
    }
    join += name;
    const size_t kept = std::min(join.size(), std::min(kJoinBuffer - 1, static_cast<size_t>(count) - 1));
    wmemcpy(out, join.c_str(), kept);
    out[kept] = L'\0';
    return true;
}

bool CUtil::ParseRelatedName(wchar_t* out, wchar_t* name, int count, wchar_t* base)
{
    if (!out || !name || !*name || count <= 0)
        return false;
    wmemset(out, L'\0', static_cast<size_t>(count));
    std::wstring folder = base ? std::wstring(base) : ModuleFolder(kModuleFolderBuffer);
    // A share is a folder even without its separator; any other base without one names a
    // file, and the name goes beside it.
    if (!folder.empty() && NetworkRootLength(folder.c_str()) == folder.size())
        folder += L'\\';

    size_t rest = name[0] == L'.' && IsSeparator(name[1]) ? 1 : 0;
    rest = SkipSeparators(name, rest);
    // Only leading up-groups climb; one inside the name is the system's to resolve.
    int groups = 0;
    for (size_t next = SkipUpGroup(name, rest); next != rest; next = SkipUpGroup(name, rest)) {
        ++groups;
        rest = next;
    }
    const size_t cut = ClimbCut(folder, groups);
    if (cut == std::wstring::npos)
        return false;

    std::wstring resolved = folder.substr(0, cut);
    std::replace(resolved.begin(), resolved.end(), L'/', L'\\');
    if (!PutIfFits(resolved + (name + rest), out, count)) {
        out[0] = L'\0';
        return false;
    }
    return true;
}

bool CUtil::GetRelatedName(wchar_t* path, wchar_t* out, int count, wchar_t* base)
{
    if (!path || !out || count <= 0)
        return false;
    wmemset(out, L'\0', static_cast<size_t>(count));
    std::wstring defaultBase;
    if (!base) {
        defaultBase = ModuleFolder(kModuleFolderBuffer);
        base = &defaultBase[0];
    }
    const size_t pathLength = wcslen(path);
    const size_t baseLength = wcslen(base);
    if (pathLength == 0 || baseLength < 3)
        return false;
    ToLower(path, static_cast<int>(pathLength));
    ToLower(base, static_cast<int>(baseLength));
    ChangeBackSlash(path, static_cast<int>(pathLength));

    // A drive "x:" or a share "\\server\share" is the root that both names must share.
    const size_t root = RootLength(path);
    if (root == 0 || RootLength(base) != root || !SameRoot(path, base, root))
        return false;
    // The base is matched as the folder that the system makes of its "." and "..".
    const std::wstring resolvedBase = ResolvedFolder(base, root);
    const wchar_t* const folder = resolvedBase.c_str();
    const size_t folderLength = resolvedBase.size();
    // Whole components are compared, a run of either separator ending one; the base is a
    // folder whether or not it ends with a separator.
    size_t pathAt = root;
    size_t baseAt = root;
    for (;;) {
        const size_t pathStart = SkipSeparators(path, pathAt);
        const size_t baseStart = SkipSeparators(folder, baseAt);
        if (pathStart == pathLength || baseStart == folderLength)
            break;
        const size_t pathEnd = pathStart + wcscspn(path + pathStart, L"\\/");
        const size_t baseEnd = baseStart + wcscspn(folder + baseStart, L"\\/");
        if (pathEnd - pathStart != baseEnd - baseStart ||
            wmemcmp(path + pathStart, folder + baseStart, pathEnd - pathStart) != 0)
            break;
        pathAt = pathEnd;
        baseAt = baseEnd;
    }

    std::wstring relative;
    if (SkipSeparators(folder, baseAt) == folderLength) {
        relative = path + pathAt;
    } else {
        for (size_t i = SkipSeparators(folder, baseAt); i < folderLength;
             i = SkipSeparators(folder, i)) {
            relative += L"../";
            i += wcscspn(folder + i, L"\\/");
        }
        relative += path + SkipSeparators(path, pathAt);
    }
    PutIfFits(relative, out, count);
    return false;
}

} // namespace nsPlimsk
