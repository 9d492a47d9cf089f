// Random inputs with fixed seeds against the packet buffer, the byte buffer, the code-page
// conversions and the relative-name helpers. Every input and output ends at an inaccessible
// page and the library's own blocks lie between inaccessible pages, so a read or write out
// of bounds stops the run at once with the case that did it. Prints, per part, the cases
// run and the faults found per kind; asserts nothing.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Buffer.h"
#include "GuardedMemory.h"
#include "HeaderBuffer.h"
#include "Util.h"

using nsPlimsk::CUtil;

namespace {

using Bytes = std::vector<unsigned char>;

// Each arena is asked for 1 MiB, well above the largest size drawn below, 131071 bytes for a
// packet read.
const size_t kArena = 1 << 20;
char g_context[256];

// The standard fixes the sequence of mt19937_64 for a seed, so a reported case comes up again in
// the next run. Adding or dropping one draw shifts every case after it.
class Random {
public:
    explicit Random(unsigned long long seed) : m_engine(seed) {}
    // Gives 0 to n - 1. For n = 0 it gives 0 without drawing, which also avoids a division by
    // zero.
    unsigned long long Below(unsigned long long n) { return n ? m_engine() % n : 0; }
    bool OneIn(unsigned long long n) { return Below(n) == 0; }

private:
    std::mt19937_64 m_engine;
};

// Faults found per kind, printed with the number of cases.
class Tally {
public:
    Tally(const char* part, unsigned long long seed) : m_part(part), m_seed(seed) {}
    // The map entry starts at 0 on the first fault of its kind, so kinds need no registration.
    // Print lists them in alphabetical order.
    void Fault(const char* kind) { ++m_faults[kind]; }
    void Print(unsigned long long cases, const char* unit) const
    {
        // The zero is a literal: this line is reached only when no crash has ended the run before
        // it.
        printf("%s: seed %llu, %llu %s, crashes 0", m_part, m_seed, cases, unit);
        if (m_faults.empty())
            printf(", no fault");
        for (const auto& fault : m_faults)
            printf(", %s %llu", fault.first.c_str(), fault.second);
        printf("\n");
        // Flushed at once, because text still buffered would be lost if a later part stopped the
        // process.
        fflush(stdout);
    }

private:
    // Only the pointer is kept, so the text must outlive the tally. FuzzConversions declares its
    // part array before the tally for that reason.
    const char* m_part;
    unsigned long long m_seed;
    std::map<std::string, unsigned long long> m_faults;
};

// Called before a case draws its input, so a crash report names the case at work. Engine and
// tested buffers carry state from case to case, so reproducing case i means running the cases
// before it too.
void Context(const char* part, unsigned long long seed, unsigned long long i)
{
    snprintf(g_context, sizeof g_context, "%s, seed %llu, case %llu", part, seed, i);
    guarded::SetCrashContext(g_context);
}

unsigned long long LengthAt(const unsigned char* at)
{
    unsigned long long value = 0;
    // Goes from the highest byte down, as the length is little-endian: 34 12 followed by six zero
    // bytes gives 0x1234.
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | at[i];
    return value;
}

void PutLength(Bytes& bytes, size_t at, unsigned long long value)
{
    // Stops at the end of the vector, so a length that starts near the end is written only in
    // part.
    for (int i = 0; i < 8 && at + i < bytes.size(); ++i)
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// A packet as it may come from outside: records with true or lying lengths, a header whose
// total is true, off by a little, or anything.
Bytes MakePacket(Random& random)
{
    // A zeroed header plus 0 to 7 stray bytes, too few to hold a record's length field.
    Bytes bytes(48 + random.Below(8), 0);
    // Fills the address field, offsets 8 to 46, with digits and scattered NULs, so its text may
    // end early or, rarely, not at all.
    for (size_t i = 8; i < 47; ++i)
        bytes[i] = random.OneIn(3) ? 0 : static_cast<unsigned char>('0' + random.Below(10));
    for (unsigned long long records = random.Below(6); records > 0; --records) {
        const size_t at = bytes.size();
        const size_t payload = random.Below(random.OneIn(8) ? 400 : 40);
        bytes.resize(at + 8 + payload, static_cast<unsigned char>(random.Below(256)));
        // A true length counts its own 8 bytes, so a payload of 12 is stored as 20. One record in
        // six gets anything from 0 to 999 instead, which may point inside the record or far behind
        // the packet.
        PutLength(bytes, at, random.OneIn(6) ? random.Below(1000) : payload + 8);
    }
    // One packet in five loses up to 19 bytes, which can cut a record or the header itself. At
    // least 48 - 19 = 29 bytes remain, so the eight length bytes read back later are always there.
    bytes.resize(bytes.size() - std::min<size_t>(bytes.size(), random.OneIn(5) ? random.Below(20) : 0));
    // All four candidates are drawn although one is used, so the number of draws does not depend
    // on the choice. The last one can exceed both the bytes given and the block.
    const unsigned long long claimed[] = {bytes.size(), bytes.size() + random.Below(64),
                                          bytes.size() - std::min<size_t>(bytes.size(), random.Below(64)),
                                          random.Below(200000)};
    PutLength(bytes, 0, claimed[random.Below(4)]);
    return bytes;
}

// One packet object serves all cases, so each import meets the block left by the one before.
// Results are checked against the raw input bytes and the size of the block, because the header's
// total may be a lie.
void FuzzPacketBuffer(guarded::Arena& inputs, guarded::Arena& outputs)
{
    const unsigned long long seed = 0x4C41524B2026ULL;
    const unsigned long long packets = 400000;
    Random random(seed);
    Tally tally("packet buffer", seed);
    unsigned long long operations = 0;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const unsigned long long granule = system.dwAllocationGranularity;
    nsFenwyComm::CHeaderBuffer packet;
    for (unsigned long long i = 0; i < packets; ++i) {
        Context("packet buffer", seed, i);
        const Bytes bytes = MakePacket(random);
        unsigned char* input = inputs.At(bytes.size());
        memcpy(input, bytes.data(), bytes.size());
        // Comes before the size is noted in before, so the growth check below starts from the
        // cleared state.
        if (packet.GetMemSize() > 16 * granule)
            packet.ClearBuffer();
        // The block grows to hold the bytes given, never to what a header claims.
        const unsigned long long before = packet.GetMemSize();
        packet.FromString(input, bytes.size());
        // Rounds up to whole allocation granules: with 65536-byte granules, 2000 bytes need 65536.
        // The check takes the larger of this and the old size, as an import may keep a bigger
        // block.
        const unsigned long long needed = (bytes.size() + granule - 1) / granule * granule;
        if (packet.GetMemSize() > std::max(before, needed))
            tally.Fault("block larger than the input");
        const unsigned long long total = packet.GetBufferLen();
        // A claimed total below the header size counts as 48, so a header that says 10 must be
        // reported as 48.
        if (total != std::max<unsigned long long>(LengthAt(bytes.data()), 48))
            tally.Fault("length differs from the header");
        for (int op = 0; op < 8; ++op, ++operations) {
            // Sizes and offsets are mostly small, to land in or near the packet; one in four
            // ranges up to 131071, to go past the end of it.
            const unsigned long long n = random.OneIn(4) ? random.Below(1 << 17) : random.Below(80);
            const unsigned long long offset = random.OneIn(4) ? random.Below(1 << 17) : random.Below(120);
            switch (random.Below(4)) {
            case 0: {
                // A read stays within the bytes the packet carries, and gives those bytes.
                if (n > outputs.Capacity())
                    break;
                unsigned char* out = outputs.At(n);
                const unsigned long long got = packet.Read(out, n, offset);
                const unsigned long long at = offset + 48;
                // at <= total is tested first, so total - at cannot wrap. With a total of 100 and
                // offset 20, at is 68: n = 32 is inside, n = 33 is not.
                const bool inside = n > 0 && at <= total && n <= total - at;
                // A refusal is a fault only if the block holds the range too, since the claimed
                // total may reach past the block. Content is compared only where the range lies
                // within the imported bytes; what lies behind them is not known here.
                if (got != 0 && !inside)
                    tally.Fault("read outside the packet");
                else if (got == 0 && inside && at + n <= packet.GetMemSize())
                    tally.Fault("read refused inside the packet");
                else if (got != 0 && at + n <= bytes.size() && memcmp(out, bytes.data() + at, n) != 0)
                    tally.Fault("read other bytes");
                break;
            }
            case 1: {
                const int outLen = static_cast<int>(random.Below(64));
                unsigned char* out = outputs.At(static_cast<size_t>(outLen));
                // The filler holds no NUL, so a NUL found afterwards was written by GetIpAddr.
                memset(out, '#', static_cast<size_t>(outLen));
                packet.GetIpAddr(out, outLen);
                // Below 16 bytes no copy is promised, so nothing is checked. Above that, the NUL
                // must come within the buffer or the 39 bytes of the address field, whichever is
                // shorter.
                if (outLen >= 16 && !memchr(out, 0, std::min(outLen, 39)))
                    tally.Fault("address without its NUL");
                break;
            }
            case 2: {
                // Starts up to 99 bytes behind the claimed end are drawn as well.
                const unsigned long long from = random.Below(total + 100);
                // The null output makes this a size query. The count is checked before the real
                // export, so that the arena is not asked for more than it has and the output block
                // is exactly as long as the count.
                const unsigned long long count = packet.ToString(nullptr, from);
                if (count > outputs.Capacity() || (count != 0 && from + count > packet.GetMemSize()))
                    tally.Fault("export beyond the block");
                else
                    packet.ToString(outputs.At(count), from);
                break;
            }
            default: {
                unsigned char* position = nullptr;
                // The results of Seek and IsMemValid are not compared; these calls only have to
                // get by without touching memory out of bounds.
                packet.Seek(position, static_cast<int>(offset));
                packet.IsMemValid();
                break;
            }
            }
        }
    }
    tally.Print(packets, "packets");
    printf("packet buffer: %llu operations\n", operations);
}

// The byte queue against a plain queue of bytes.
void FuzzByteBuffer(guarded::Arena& inputs, guarded::Arena& outputs)
{
    const unsigned long long seed = 0x42554646ULL;
    const unsigned long long cases = 300000;
    Random random(seed);
    Tally tally("byte buffer", seed);
    nsComm::CBuffer buffer;
    std::deque<unsigned char> model;
    for (unsigned long long i = 0; i < cases; ++i) {
        Context("byte buffer", seed, i);
        // One case in ten goes up to 8999 bytes, several of the buffer's 1024-byte steps at once.
        // Zero is drawn too.
        const unsigned int n = static_cast<unsigned int>(random.OneIn(10) ? random.Below(9000) : random.Below(300));
        Bytes data(n);
        // Only four letters and some NULs, so that two-letter patterns match often and text often
        // ends in the middle of the data.
        for (unsigned char& b : data)
            b = static_cast<unsigned char>(random.OneIn(8) ? 0 : 'a' + random.Below(4));
        unsigned char* in = inputs.At(n);
        memcpy(in, data.data(), n);
        // Keeps the queue from growing without limit. Buffer and model must be emptied together,
        // or every later comparison fails.
        if (model.size() > 60000) {
            buffer.ClearBuffer();
            model.clear();
        }
        switch (random.Below(5)) {
        case 0:
            // The model follows only when the full count is returned. A write that stored bytes
            // but reported another count shows up in the length check after the switch.
            if (buffer.Write(in, n) == static_cast<int>(n))
                model.insert(model.end(), data.begin(), data.end());
            break;
        case 1:
            if (buffer.Insert(in, n) == static_cast<int>(n))
                model.insert(model.begin(), data.begin(), data.end());
            break;
        case 2:
        case 3: {
            const int remove = static_cast<int>(random.Below(2));
            unsigned char* out = outputs.At(n);
            const unsigned int got = buffer.Read(out, n, remove);
            const size_t expected = std::min<size_t>(n, model.size());
            // Read may give 0 when n is above a capacity that is not visible here, so 0 is
            // accepted whenever n exceeds the data. With 100 bytes held and n = 300, both 100 and
            // 0 pass and 50 is a fault.
            if (got != expected && !(got == 0 && n > model.size())) {
                tally.Fault("read count");
                break;
            }
            if (!std::equal(out, out + got, model.begin()))
                tally.Fault("read other bytes");
            // With remove at 0 the read is a peek and the model stays whole. Otherwise the count
            // really returned is erased, not n.
            if (remove)
                model.erase(model.begin(), model.begin() + got);
            break;
        }
        default: {
            const Bytes pattern = {static_cast<unsigned char>('a' + random.Below(4)),
                                   static_cast<unsigned char>('a' + random.Below(4)), 0};
            // Can lie up to 3 behind the end of the data, where the expected result stays at -1.
            const unsigned int start = static_cast<unsigned int>(random.Below(model.size() + 4));
            unsigned char* text = inputs.At(pattern.size());
            memcpy(text, pattern.data(), pattern.size());
            int expected = -1;
            if (start <= model.size()) {
                const std::string data(model.begin(), model.end());
                // The text ends at the first NUL from start on, or at the end of the data when
                // find gives npos, the largest size_t.
                const size_t end = std::min(data.size(), data.find('\0', start));
                const size_t found = data.substr(0, end).find(reinterpret_cast<const char*>(pattern.data()), start);
                // The result is the offset behind the two-letter match. For "abcab", a NUL and
                // "ab", scanned for "ab" from 1, the match is at 3 and the result 5. A match gives
                // at least 2, so 0 is free to mean none.
                expected = found == std::string::npos ? 0 : static_cast<int>(found + 2);
            }
            if (buffer.Scan(text, start) != expected)
                tally.Fault("scan result");
            break;
        }
        }
        // Checked after every operation, peeks and scans included, as these must leave the length
        // alone.
        if (buffer.GetBufferLen() != model.size())
            tally.Fault("length differs");
    }
    tally.Print(cases, "cases");
}

// Characters that code pages treat differently: ASCII, Latin, CJK, lone and paired
// surrogates, the replacement character.
std::wstring MakeWide(Random& random)
{
    std::wstring text;
    for (unsigned long long k = random.Below(14); k > 0; --k) {
        switch (random.Below(7)) {
        case 0: text += static_cast<wchar_t>(0x20 + random.Below(0x5F)); break;
        case 1: text += static_cast<wchar_t>(0xA0 + random.Below(0x60)); break;
        case 2: text += static_cast<wchar_t>(0x4E00 + random.Below(0x5000)); break;
        // A lone high surrogate, though a low one drawn next completes a pair by chance.
        // SplitsPair therefore looks at the text, not at how it was drawn.
        case 3: text += static_cast<wchar_t>(0xD800 + random.Below(0x400)); break;
        case 4: text += static_cast<wchar_t>(0xDC00 + random.Below(0x400)); break;
        case 5:
            // D83C with DF00 to DFFF gives U+1F300 to U+1F3FF, which take two wchar_t here and
            // four bytes in UTF-8.
            text += static_cast<wchar_t>(0xD83C);
            text += static_cast<wchar_t>(0xDF00 + random.Below(0x100));
            break;
        default: text += static_cast<wchar_t>(0xFFFD); break;
        }
    }
    return text;
}

std::string Multi(const wchar_t* text, int length, unsigned int codePage)
{
    // WideCharToMultiByte fails for a length of 0, so empty text is answered here.
    if (length == 0)
        return std::string();
    // With an explicit length the count includes no NUL, so callers add 1 when they compare it
    // with a buffer size.
    const int size = WideCharToMultiByte(codePage, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(std::max(size, 0)), '\0');
    if (size > 0)
        WideCharToMultiByte(codePage, 0, text, length, &bytes[0], size, nullptr, nullptr);
    return bytes;
}

// The text up to its NUL, converted. With an explicit length Wine's UTF-8 decoder drops the
// character behind an unfinished one, so the NUL-terminated form is converted and its NUL,
// where the system keeps one, taken off.
std::wstring Wide(const char* text, unsigned int codePage)
{
    const int count = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(std::max(count, 0)), L'\0');
    if (count > 0)
        MultiByteToWideChar(codePage, 0, text, -1, &wide[0], count);
    if (!wide.empty() && wide.back() == L'\0')
        wide.pop_back();
    return wide;
}

// True when a cut before index at would part a high surrogate from its low one. Cuts at 0 and at
// the end of the text part nothing.
bool SplitsPair(const std::wstring& text, size_t at)
{
    return at > 0 && at < text.size() && IS_HIGH_SURROGATE(text[at - 1]) && IS_LOW_SURROGATE(text[at]);
}

// What a conversion into out must give: the whole text when it fits with its NUL, else the
// longest run of whole characters that fits in out's size - 1.
void FuzzConversions(guarded::Arena& inputs, guarded::Arena& outputs)
{
    const unsigned long long seed = 0x434F4E56ULL;
    const unsigned long long cases = 200000;
    // One byte per character in 1252, up to two in 936 and up to four in 65001, which is UTF-8, so
    // cuts fall at different places.
    for (const unsigned int codePage : {936u, 1252u, 65001u}) {
        char part[64];
        snprintf(part, sizeof part, "conversions, code page %u", codePage);
        // The engine starts from seed + codePage, which gives each page its own texts. The seed
        // printed is the base value, so add the code page to replay a part.
        Random random(seed + codePage);
        Tally tally(part, seed);
        for (unsigned long long i = 0; i < cases; ++i) {
            Context(part, seed, i);
            const std::wstring text = MakeWide(random);
            auto* wideIn = reinterpret_cast<wchar_t*>(inputs.At((text.size() + 1) * sizeof(wchar_t)));
            wmemcpy(wideIn, text.c_str(), text.size() + 1);
            const int outSize = static_cast<int>(1 + random.Below(24));
            auto* out = outputs.At(static_cast<size_t>(outSize));
            const int got = CUtil::WToMBytes(wideIn, out, outSize, codePage);
            const std::string whole = Multi(text.c_str(), static_cast<int>(text.size()), codePage);
            std::string expected = whole;
            if (whole.size() + 1 > static_cast<size_t>(outSize)) {
                expected.clear();
                // Tries every prefix and keeps the last one that fits and splits no pair. Two CJK
                // characters take 6 bytes in UTF-8; with outSize 6 the second needs 7 with its
                // NUL, so the first one's 3 bytes are expected.
                for (size_t k = 1; k <= text.size(); ++k) {
                    const std::string prefix = Multi(text.c_str(), static_cast<int>(k), codePage);
                    if (!SplitsPair(text, k) && prefix.size() + 1 <= static_cast<size_t>(outSize))
                        expected = prefix;
                }
            }
            // Text that is cut reports the whole outSize, even if fewer bytes were usable: 6 in
            // the example above, with 3 bytes of text.
            const int expectedResult = std::min(static_cast<int>(whole.size()) + 1, outSize);
            // The order matters: once got equals the expected result and is at least 1, out[got -
            // 1] lies within the output.
            if (got != expectedResult || got < 1 || out[got - 1] != 0) {
                tally.Fault("to multi-byte: result or NUL");
            } else {
                const std::string written(reinterpret_cast<char*>(out), strnlen(reinterpret_cast<char*>(out), got));
                if (written.size() < expected.size())
                    tally.Fault("to multi-byte: cut short");
                else if (written != expected)
                    tally.Fault("to multi-byte: other bytes");
            }

            std::string bytes;
            // Bytes run from 1 to 255, never 0, so the text has one NUL, at its end. Many
            // sequences are malformed or unfinished in the code page.
            for (unsigned long long k = random.Below(14); k > 0; --k)
                bytes += static_cast<char>(1 + random.Below(255));
            auto* narrowIn = inputs.At(bytes.size() + 1);
            memcpy(narrowIn, bytes.c_str(), bytes.size() + 1);
            const int outCount = static_cast<int>(1 + random.Below(16));
            auto* wideOut = reinterpret_cast<wchar_t*>(outputs.At(static_cast<size_t>(outCount) * sizeof(wchar_t)));
            const int gotWide = CUtil::MToWBytes(narrowIn, wideOut, outCount, codePage);
            const std::wstring wide = Wide(bytes.c_str(), codePage);
            std::wstring expectedWide = wide;
            if (wide.size() + 1 > static_cast<size_t>(outCount)) {
                size_t kept = static_cast<size_t>(outCount) - 1;
                // When the cut falls inside a pair, its high half goes too. For "ab" and a pair
                // with outCount 4, kept drops from 3 to 2, while the expected count stays 4.
                if (SplitsPair(wide, kept))
                    --kept;
                expectedWide = wide.substr(0, kept);
            }
            const int expectedCount = std::min(static_cast<int>(wide.size()) + 1, outCount);
            if (gotWide != expectedCount || gotWide < 1 || wideOut[gotWide - 1] != 0)
                tally.Fault("to wide: result or NUL");
            else if (std::wstring(wideOut, wcsnlen(wideOut, static_cast<size_t>(gotWide))) != expectedWide)
                tally.Fault("to wide: other characters");
        }
        tally.Print(cases, "cases each way");
    }
}

// A folder of drive c: with both separators or backslashes only, and "." among its names or
// not.
std::wstring MakeFolder(Random& random, bool mixed, bool dots)
{
    // "." must stay last, as calls without dots draw from the first six. "a", "ab" and "abc" share
    // beginnings, which tells a match of whole names from one of characters; "a" and "A" test
    // case.
    static const wchar_t* const names[] = {L"a", L"b", L"ab", L"abc", L"x", L"A", L"."};
    std::wstring path = L"c:";
    for (unsigned long long k = random.Below(5); k > 0; --k) {
        path += mixed && random.OneIn(2) ? L'/' : L'\\';
        path += names[random.Below(dots ? 7 : 6)];
    }
    return path;
}

// Components with "." dropped, lower-cased: the file a path names.
std::vector<std::wstring> Components(const std::wstring& path)
{
    std::vector<std::wstring> parts;
    std::wstring part;
    // The added separator closes the last component. Empty parts from runs of separators are
    // dropped, and ".." is kept like any other name. "c:/a/./B//f.txt" gives c:, a, b, f.txt.
    for (const wchar_t c : path + L"\\") {
        if (c != L'\\' && c != L'/') {
            part += static_cast<wchar_t>(towlower(c));
            continue;
        }
        if (!part.empty() && part != L".")
            parts.push_back(part);
        part.clear();
    }
    return parts;
}

// With room at 0 the NUL is the last character before the inaccessible page, so a scan that runs
// past it stops the run.
wchar_t* Place(guarded::Arena& arena, const std::wstring& text, size_t room = 0)
{
    auto* at = reinterpret_cast<wchar_t*>(arena.At((text.size() + 1 + room) * sizeof(wchar_t)));
    wmemset(at, L'\0', text.size() + 1 + room);
    wmemcpy(at, text.c_str(), text.size());
    return at;
}

// Each case makes two independent tests with their own tallies. A call takes a name and a folder
// at the same time, so the folders get an arena of their own.
void FuzzRelativeNames(guarded::Arena& inputs, guarded::Arena& outputs, guarded::Arena& more)
{
    const unsigned long long seed = 0x50415448ULL;
    const unsigned long long cases = 300000;
    Random random(seed);
    Tally related("relative name of a path", seed);
    Tally resolved("resolving a relative name", seed);
    for (unsigned long long i = 0; i < cases; ++i) {
        Context("relative names", seed, i);
        // The name relative to a folder, resolved against the same folder, names the file.
        const std::wstring path = MakeFolder(random, true, true) + L"\\f.txt";
        const std::wstring base = MakeFolder(random, random.OneIn(2), true) + (random.OneIn(2) ? L"\\" : L"/");
        // From 8 to 67 characters, so some relative names do not fit. An empty result is accepted
        // and not followed further.
        const int count = static_cast<int>(8 + random.Below(60));
        wchar_t* relative = reinterpret_cast<wchar_t*>(outputs.At(static_cast<size_t>(count) * sizeof(wchar_t)));
        CUtil::GetRelatedName(Place(inputs, path), relative, count, Place(more, base));
        if (wcsnlen(relative, static_cast<size_t>(count)) == static_cast<size_t>(count)) {
            related.Fault("no NUL");
        } else if (*relative) {
            // Ample: the relative name has at most 66 characters and the base at most 19.
            wchar_t back[300];
            if (!CUtil::ParseRelatedName(back, relative, 300, Place(more, base)))
                related.Fault("refused on the way back");
            else if (Components(back) != Components(path))
                related.Fault("names another file");
        }

        // Only leading up-groups climb, never past the root.
        static const wchar_t* const pieces[] = {L"../", L"./", L"a/", L"..", L"v1..", L"/", L"b.ini", L".../"};
        // Pieces join freely, so ".." followed by "/" also makes an up-group, while "v1../" and
        // ".../" stay ordinary names.
        std::wstring name;
        for (unsigned long long k = 1 + random.Below(5); k > 0; --k)
            name += pieces[random.Below(8)];
        const std::wstring folder = MakeFolder(random, false, false) + L"\\";
        // A run of separators is one: behind a leading "." or ".." it belongs to the group.
        size_t rest = name.compare(0, 2, L"./") == 0 ? 1 : 0;
        rest = name.find_first_not_of(L'/', rest);
        size_t groups = 0;
        // Steps over the two dots and the whole run of slashes behind them. For "./..//../a/" rest
        // goes 2, 6, 9 and groups becomes 2, leaving "a/".
        for (; rest != std::wstring::npos && name.compare(rest, 3, L"../") == 0;
             rest = name.find_first_not_of(L'/', rest + 2))
            ++groups;
        // Nothing is left behind the groups. substr would throw for npos, while name.size() gives
        // an empty rest.
        if (rest == std::wstring::npos)
            rest = name.size();
        std::vector<std::wstring> kept = Components(folder);
        // The drive counts as a component that cannot be left. A folder with 3 names below c:
        // keeps 4 components, so 3 groups reach the root and 4 must be refused.
        const bool refused = groups >= kept.size();
        std::wstring expected = L"c:\\";
        // Drops one folder per group from the end: with c:, a, b, abc and 2 groups only a remains.
        // Adding groups to k avoids a subtraction that could wrap.
        for (size_t k = 1; !refused && k + groups < kept.size(); ++k)
            expected += kept[k] + L"\\";
        expected += name.substr(rest);
        wchar_t* out = reinterpret_cast<wchar_t*>(outputs.At(300 * sizeof(wchar_t)));
        const bool ok = CUtil::ParseRelatedName(out, Place(inputs, name), 300, Place(more, folder));
        if (ok && refused)
            resolved.Fault("climbed past the root");
        else if (!ok && !refused)
            resolved.Fault("refused");
        else if (ok && Components(out) != Components(expected))
            resolved.Fault("other folder");
    }
    related.Print(cases, "cases");
    resolved.Print(cases, "cases");
}

} // namespace

int main()
{
    guarded::InstallCrashReporter();
    guarded::Arena inputs(kArena), outputs(kArena), more(kArena);
    {
        // The guard must be up before the first library object is made. Each part destroys its own
        // objects before it returns, so none outlives this scope.
        guarded::ModuleBlockGuard blocks(L"Hobwick.dll");
        if (!blocks.Installed()) {
            printf("the library's blocks could not be guarded\n");
            return 1;
        }
        const DWORD started = GetTickCount();
        FuzzPacketBuffer(inputs, outputs);
        FuzzByteBuffer(inputs, outputs);
        FuzzConversions(inputs, outputs);
        FuzzRelativeNames(inputs, outputs, more);
        // The unsigned difference stays right even if the tick count wraps once during the run.
        printf("%lu ms in all\n", GetTickCount() - started);
    }
    // Faults do not change the exit code; they appear only in the printed lines.
    return 0;
}
