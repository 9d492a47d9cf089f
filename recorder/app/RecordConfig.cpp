// "cfg.ini" through the system's profile-string functions.

#include "RecordConfig.h"

#include <cwctype>
#include <string>
#include <vector>

#include "Util.h"

using nsPlimsk::CUtil;

namespace {

const wchar_t kSection[] = L"Record";
const wchar_t kDefaultFileName[] = L"录音.mp3";
// Stands in for a missing length key, so the value is then read through a buffer of 261
// characters.
const wchar_t kDefaultLength[] = L"260";
// Four digits and the terminator.
const int kLengthBuffer = 5;

} // namespace

CRecordConfig::CRecordConfig(const wchar_t* cfgPath) : m_path(cfgPath)
{
}

int CRecordConfig::ParseLength(const wchar_t* text)
{
    int length = 0;
    // Stops at the first character that is no digit, the terminator included: "12a" gives 12 and
    // "-5" gives 0.
    for (int i = 0; i < kLengthBuffer - 1 && iswdigit(text[i]); ++i)
        length = length * 10 + (text[i] - L'0');
    return length;
}

CString CRecordConfig::ReadCounted(const wchar_t* lengthKey, const wchar_t* key, const wchar_t* fallback) const
{
    wchar_t lengthText[kLengthBuffer] = {};
    // The profile function cuts the text to fit the buffer, so "12345" arrives as "1234" and is
    // parsed as 1234.
    GetPrivateProfileStringW(kSection, lengthKey, kDefaultLength, lengthText, kLengthBuffer, m_path);
    const int length = ParseLength(lengthText);
    // The extra element holds the terminator, and keeps the buffer from being empty when the
    // length is 0.
    std::vector<wchar_t> value(static_cast<size_t>(length) + 1, L'\0');
    GetPrivateProfileStringW(kSection, key, fallback, value.data(), static_cast<DWORD>(value.size()), m_path);
    return CString(value.data());
}

CString CRecordConfig::ReadSavePath(const wchar_t* defaultFolder) const
{
    return ReadCounted(L"SavePathLen", L"SavePath", defaultFolder);
}

CString CRecordConfig::ReadSaveFile() const
{
    return ReadCounted(L"SaveFileLen", L"SaveFile", kDefaultFileName);
}

CString CRecordConfig::ProposedOutputPath(const wchar_t* programFolder) const
{
    const CString fallback = CString(programFolder) + kDefaultFileName;
    if (!CUtil::IsFileExists(m_path))
        return fallback;
    const CString folder = ReadSavePath(programFolder);
    // Folder and name are joined with no separator between them, so SavePath has to end in a
    // backslash.
    const CString path = folder + ReadSaveFile();
    return CUtil::IsFileExists(path) ? path : fallback;
}

void CRecordConfig::WriteKey(const wchar_t* key, const wchar_t* value) const
{
    // A null value makes the profile function delete the key.
    WritePrivateProfileStringW(kSection, key, nullptr, m_path);
    WritePrivateProfileStringW(kSection, key, value, m_path);
}

void CRecordConfig::CreateUnicodeFileIfMissing() const
{
    // CREATE_NEW fails when the file exists, so the settings already in it are left untouched.
    const HANDLE file = CreateFileW(m_path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const BYTE byteOrderMark[] = {0xFF, 0xFE};
    DWORD written = 0;
    WriteFile(file, byteOrderMark, sizeof(byteOrderMark), &written, nullptr);
    CloseHandle(file);
}

void CRecordConfig::WriteOutputPath(const wchar_t* folder, const wchar_t* fileName) const
{
    // Has to come before the first WriteKey, which would otherwise create the missing file itself,
    // as ANSI text.
    CreateUnicodeFileIfMissing();
    // Counts characters without the terminator: "D:\a\" stores 5, and ReadCounted then makes room
    // for 6.
    WriteKey(L"SavePathLen", std::to_wstring(wcslen(folder)).c_str());
    WriteKey(L"SavePath", folder);
    WriteKey(L"SaveFileLen", std::to_wstring(wcslen(fileName)).c_str());
    WriteKey(L"SaveFile", fileName);
}
