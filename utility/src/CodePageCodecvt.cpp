/*
 * Converts wide text to bytes and back one character at a time through the Windows conversion
 * calls, keeping no state between calls. Both directions move their source and target pointers
 * only past whole characters, so a caller can resume from the positions handed back. Decoding and
 * measuring share one rule for the byte length of a character, taken from its first byte.
 */
#include "CodePageCodecvt.h"

#include <cstring>

namespace Tavrin {

// CP_ACP is resolved to its real number here, so an ANSI code page that is UTF-8 takes the UTF-8
// branches below. The maximum stays 4 for UTF-8 or when GetCPInfo fails.
CodePageCodecvt::CodePageCodecvt(UINT codePage, size_t refs)
    : std::codecvt<wchar_t, char, std::mbstate_t>(refs),
      m_codePage(codePage == CP_ACP ? GetACP() : codePage), m_maxLength(4)
{
    CPINFO info;
    if (m_codePage != CP_UTF8 && GetCPInfo(m_codePage, &info))
        m_maxLength = static_cast<int>(info.MaxCharSize);
}

int CodePageCodecvt::SequenceLength(unsigned char lead) const
{
    // The first byte alone decides: 0xE4 gives 3, and a stray continuation byte such as 0x80 gives
    // 1.
    if (m_codePage == CP_UTF8)
        return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return IsDBCSLeadByteEx(m_codePage, lead) ? 2 : 1;
}

// A character that the code page cannot hold becomes the code page's default character
// ('?'), as everywhere else in Windows: failing the conversion would leave the stream
// failed and silence every later line of the log.
std::codecvt_base::result CodePageCodecvt::do_out(state_type&, const wchar_t* from,
                                                  const wchar_t* fromEnd,
                                                  const wchar_t*& fromNext, char* to,
                                                  char* toEnd, char*& toNext) const
{
    while (from < fromEnd) {
        int units = 1;
        if (IS_HIGH_SURROGATE(*from)) {
            if (from + 1 == fromEnd)
                break; // the other half comes with the next call
            if (IS_LOW_SURROGATE(from[1]))
                units = 2;
        }
        char bytes[8];
        int count = WideCharToMultiByte(m_codePage, 0, from, units, bytes, sizeof bytes,
                                        nullptr, nullptr);
        if (count <= 0) {
            bytes[0] = '?';
            count = 1;
        }
        // A character is written whole or not at all: with one byte of room and count 2, from
        // stays on it and the result is partial.
        if (toEnd - to < count)
            break;
        memcpy(to, bytes, count);
        to += count;
        from += units;
    }
    fromNext = from;
    toNext = to;
    return from == fromEnd ? ok : partial;
}

std::codecvt_base::result CodePageCodecvt::do_in(state_type&, const char* from,
                                                 const char* fromEnd, const char*& fromNext,
                                                 wchar_t* to, wchar_t* toEnd,
                                                 wchar_t*& toNext) const
{
    result outcome = ok;
    while (from < fromEnd) {
        const int length = SequenceLength(static_cast<unsigned char>(*from));
        // Leaves from on the cut character, so its bytes can be offered again with the rest.
        if (fromEnd - from < length) {
            outcome = partial;
            break;
        }
        wchar_t units[2];
        int count = MultiByteToWideChar(m_codePage, 0, from, length, units, 2);
        if (count <= 0) {
            outcome = error;
            break;
        }
        if (toEnd - to < count) {
            outcome = partial;
            break;
        }
        memcpy(to, units, count * sizeof(wchar_t));
        to += count;
        from += length;
    }
    fromNext = from;
    toNext = to;
    return outcome;
}

std::codecvt_base::result CodePageCodecvt::do_unshift(state_type&, char* to, char*,
                                                      char*& toNext) const
{
    toNext = to;
    return noconv;
}

int CodePageCodecvt::do_encoding() const noexcept
{
    // 1 promises one byte for each wide character, 0 a varying number.
    return m_maxLength == 1 ? 1 : 0;
}

bool CodePageCodecvt::do_always_noconv() const noexcept
{
    return false;
}

int CodePageCodecvt::do_length(state_type&, const char* from, const char* fromEnd,
                               size_t max) const
{
    const char* at = from;
    for (size_t produced = 0; produced < max && at < fromEnd;) {
        const int length = SequenceLength(static_cast<unsigned char>(*at));
        if (fromEnd - at < length)
            break;
        // Four bytes become a surrogate pair, so with max 1 the sequence is left out and at stays
        // before it.
        produced += length == 4 ? 2 : 1;
        if (produced > max)
            break;
        at += length;
    }
    return static_cast<int>(at - from);
}

int CodePageCodecvt::do_max_length() const noexcept
{
    return m_maxLength;
}

} // namespace Tavrin
