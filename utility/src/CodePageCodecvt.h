#pragma once
// Converts between UTF-16 and the user's ANSI code page (936 on a Chinese Windows).
// MinGW's C++ library knows no named locales (std::locale("") throws when LANG names one),
// so the file appender's locale gets its conversion from this facet instead.

#include <windows.h>

#include <cwchar>
#include <locale>

namespace Tavrin {

class CodePageCodecvt : public std::codecvt<wchar_t, char, std::mbstate_t> {
public:
    explicit CodePageCodecvt(UINT codePage = CP_ACP, size_t refs = 0);

protected:
    result do_out(state_type& state, const wchar_t* from, const wchar_t* fromEnd,
                  const wchar_t*& fromNext, char* to, char* toEnd,
                  char*& toNext) const override;
    result do_in(state_type& state, const char* from, const char* fromEnd,
                 const char*& fromNext, wchar_t* to, wchar_t* toEnd,
                 wchar_t*& toNext) const override;
    result do_unshift(state_type& state, char* to, char* toEnd,
                      char*& toNext) const override;
    int do_encoding() const noexcept override;
    bool do_always_noconv() const noexcept override;
    int do_length(state_type& state, const char* from, const char* fromEnd,
                  size_t max) const override;
    int do_max_length() const noexcept override;

private:
    // Bytes of the multibyte character that starts with lead.
    int SequenceLength(unsigned char lead) const;

    UINT m_codePage;
    int m_maxLength;
};

} // namespace Tavrin
