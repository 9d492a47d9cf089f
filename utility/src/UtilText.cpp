// Text helpers of CUtil: GUID texts, random numbers, hashing, conversion, splitting,
// formatting and command lines.

#include "Util.h"

#include <objbase.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "GuidText.h"
#include "afxstr.h"

namespace nsPlimsk {

namespace {

constexpr int kMaxRandomDigits = 20;

// Decimal text of a whole, non-negative double. 10^20 + 1 does not fit 64 bits: a value from
// 2^53 up is mantissa * 2^shift, whose decimal digits are the mantissa's doubled shift times.
std::wstring DecimalText(double value)
{
    const double kExactLimit = 9007199254740992.0; // 2^53
    unsigned long long mantissa = static_cast<unsigned long long>(value);
    int shift = 0;
    if (value >= kExactLimit) {
        int exponent = 0;
        mantissa = static_cast<unsigned long long>(std::ldexp(std::frexp(value, &exponent), 53));
        shift = exponent - 53;
    }
    std::wstring text = std::to_wstring(mantissa);
    for (; shift > 0; --shift) {
        int carry = 0;
        for (auto digit = text.rbegin(); digit != text.rend(); ++digit) {
            const int doubled = (*digit - L'0') * 2 + carry;
            *digit = static_cast<wchar_t>(L'0' + doubled % 10);
            carry = doubled / 10;
        }
        if (carry)
            text.insert(text.begin(), L'1');
    }
    return text;
}

wchar_t* NewString(const wchar_t* text, size_t length)
{
    wchar_t* copy = new (std::nothrow) wchar_t[length + 1];
    if (copy) {
        wmemcpy(copy, text, length);
        copy[length] = L'\0';
    }
    return copy;
}

// Moves the texts into a new list of maxCount entries; no list when there is no text (a
// list of none could never be given back, ClearMemForSplit frees nothing for a count of 0).
int StoreList(const std::vector<std::wstring>& texts, wchar_t**& list, int maxCount)
{
    if (texts.empty())
        return 0;
    wchar_t** entries = new (std::nothrow) wchar_t*[static_cast<size_t>(maxCount)]();
    if (!entries)
        return 0;
    int stored = 0;
    for (const auto& text : texts) {
        if (stored == maxCount)
            break;
        wchar_t* copy = NewString(text.c_str(), text.size());
        if (!copy)
            break;
        entries[stored++] = copy;
    }
    if (stored == 0) {
        delete[] entries;
        return 0;
    }
    list = entries;
    return stored;
}

// Without blanks, tabs and line breaks at either end.
std::wstring Trimmed(const std::wstring& text)
{
    CString trimmed(text);
    return trimmed.Trim().str();
}

// A pair's halves stand for one character together: a cut between them drops both.
bool SplitsAPair(const wchar_t* text, size_t at)
{
    return at > 0 && IS_HIGH_SURROGATE(text[at - 1]) && IS_LOW_SURROGATE(text[at]);
}

// The whole conversion with its NUL. The system may let an unfinished character at the end
// take the source's NUL into its replacement (UTF-8 "a\xE4" gives two characters and no NUL);
// the NUL is put back then. Empty when the text cannot be converted.
std::string WholeMultiByte(const wchar_t* text, unsigned int codePage)
{
    const int size = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return std::string();
    std::string whole(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, text, -1, &whole[0], size, nullptr, nullptr);
    if (whole.back() != '\0')
        whole.push_back('\0');
    return whole;
}

std::wstring WholeWide(const char* bytes, unsigned int codePage)
{
    const int count = MultiByteToWideChar(codePage, 0, bytes, -1, nullptr, 0);
    if (count <= 0)
        return std::wstring();
    std::wstring whole(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(codePage, 0, bytes, -1, &whole[0], count);
    if (whole.back() != L'\0')
        whole.push_back(L'\0');
    return whole;
}

} // namespace

void CUtil::GenericRandomGUID(wchar_t* out, int count)
{
    if (!out || count <= 0)
        return;
    count = std::min(count, kGuidTextLength);
    out[count] = L'\0';
    // Only an apartment entered here is left here: the caller's stays as it was.
    const HRESULT com = CoInitialize(nullptr);
    GUID guid;
    if (SUCCEEDED(CoCreateGuid(&guid)))
        FormatGuidText(guid, out, static_cast<size_t>(count) + 1);
    if (SUCCEEDED(com))
        CoUninitialize();
}

void CUtil::GetRandomNum(wchar_t* out, int count, int digits)
{
    digits = std::max(1, std::min(digits, kMaxRandomDigits));
    if (!out || count <= digits)
        return;
    srand(static_cast<unsigned int>(time(nullptr)));
    const int r = rand();
    const double value = std::floor(std::pow(10.0, digits) * (r / 32767.0) + 1.0);
    const std::wstring text = DecimalText(value);
    // 10^digits + 1 has one digit more than count may hold: the text is cut to fit.
    const size_t kept = std::min(text.size(), static_cast<size_t>(count) - 1);
    wmemcpy(out, text.c_str(), kept);
    out[kept] = L'\0';
}

unsigned int CUtil::GetHash(const char* text, unsigned int seed)
{
    if (!text)
        return 0;
    unsigned int hash = seed;
    for (const char* p = text; *p; ++p)
        hash = hash * 131u + static_cast<unsigned int>(static_cast<int>(static_cast<signed char>(*p)));
    return hash & 0x7FFFFFFFu;
}

int CUtil::WToMBytes(const wchar_t* text, unsigned char* out, int outSize, unsigned int codePage)
{
    if (!text)
        return 0;
    const std::string whole = WholeMultiByte(text, codePage);
    const int needed = static_cast<int>(whole.size());
    if (outSize == 0)
        return needed;
    if (!out || outSize < 0)
        return -1;
    if (needed == 0)
        return 0;
    const int n = std::min(needed, outSize);
    std::fill(out, out + n, 0);
    if (needed <= outSize) {
        memcpy(out, whole.data(), static_cast<size_t>(n));
        return n;
    }
    // The longest run of whole characters whose bytes fit in n - 1: a cut never leaves half
    // of a double-byte character or of a surrogate pair. A lone surrogate is a character of
    // its own and keeps the code page's replacement.
    int low = 0, high = static_cast<int>(wcslen(text));
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        const int size = WideCharToMultiByte(codePage, 0, text, middle, nullptr, 0, nullptr, nullptr);
        if (size > 0 && size <= n - 1)
            low = middle;
        else
            high = middle - 1;
    }
    if (SplitsAPair(text, static_cast<size_t>(low)))
        --low;
    if (low > 0)
        WideCharToMultiByte(codePage, 0, text, low, reinterpret_cast<char*>(out), n - 1, nullptr, nullptr);
    out[n - 1] = 0;
    return n;
}

int CUtil::MToWBytes(const unsigned char* text, wchar_t* out, int outCount, unsigned int codePage)
{
    if (!text)
        return 0;
    const std::wstring whole = WholeWide(reinterpret_cast<const char*>(text), codePage);
    const int needed = static_cast<int>(whole.size());
    if (outCount == 0)
        return needed;
    if (!out || outCount < 0)
        return -1;
    if (needed == 0)
        return 0;
    const int n = std::min(needed, outCount);
    wmemset(out, L'\0', static_cast<size_t>(n));
    size_t kept = static_cast<size_t>(n) - 1;
    if (needed > outCount && SplitsAPair(whole.c_str(), kept))
        --kept;
    wmemcpy(out, whole.c_str(), kept);
    return n;
}

int CUtil::Split(wchar_t**& list, int maxCount, wchar_t* text, wchar_t* delimiters)
{
    if (list || maxCount < 1 || !text || !delimiters)
        return 0;
    // The same tokens as wcstok gives, without touching the caller's wcstok position.
    std::vector<std::wstring> tokens;
    const wchar_t* p = text;
    while (static_cast<int>(tokens.size()) < maxCount) {
        p += wcsspn(p, delimiters);
        if (!*p)
            break;
        const size_t length = wcscspn(p, delimiters);
        tokens.emplace_back(p, length);
        p += length;
    }
    return StoreList(tokens, list, maxCount);
}

void CUtil::ClearMemForSplit(wchar_t**& list, int count)
{
    if (!list || count <= 0)
        return;
    for (int i = 0; i < count; ++i)
        delete[] list[i];
    delete[] list;
    list = nullptr;
}

int CUtil::FormatStr(wchar_t* out, int outCount, const char* format, ...)
{
    if (!out || outCount <= 0 || !format)
        return -1;
    std::vector<char> narrow;
    try {
        narrow.assign(static_cast<size_t>(outCount) + 2, '\0');
    } catch (const std::bad_alloc&) {
        return -1;
    }
    va_list args;
    va_start(args, format);
    // Microsoft's rules, like every format of the tree; a text that does not fit is cut at
    // outCount bytes and the zero fill behind it ends it.
    _vsnprintf(narrow.data(), static_cast<size_t>(outCount), format, args);
    va_end(args);
    MToWBytes(reinterpret_cast<const unsigned char*>(narrow.data()), out, outCount / 2, CP_ACP);
    out[outCount - 1] = L'\0';
    return 0;
}

int CUtil::parseCmdLine(wchar_t* cmdLine, wchar_t**& list, int maxCount)
{
    if (!cmdLine || !*cmdLine || maxCount <= 0)
        return 0;
    const std::wstring line = L" " + Trimmed(cmdLine) + L" ";
    static const wchar_t* const kIntroducers[] = {L" -", L" /"};
    constexpr size_t kIntroducerLength = 2;

    // Where each introducer of either kind stands: a switch ends where the next one begins.
    std::vector<size_t> starts;
    for (size_t pos = 0; pos + kIntroducerLength <= line.size(); ++pos)
        if (line[pos] == L' ' && (line[pos + 1] == L'-' || line[pos + 1] == L'/'))
            starts.push_back(pos);

    std::vector<std::wstring> switches;
    for (const wchar_t* introducer : kIntroducers) {
        for (size_t i = 0; i < starts.size(); ++i) {
            if (line[starts[i] + 1] != introducer[1])
                continue;
            const size_t from = starts[i] + kIntroducerLength;
            const size_t to = i + 1 < starts.size() ? starts[i + 1] : line.size();
            const std::wstring text = Trimmed(line.substr(from, to - from));
            if (!text.empty())
                switches.push_back(text);
        }
    }
    return StoreList(switches, list, maxCount);
}

} // namespace nsPlimsk
