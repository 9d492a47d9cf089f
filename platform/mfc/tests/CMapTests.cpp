/*
 * These tests pin down a hash map keyed by window handles, by integers, by texts and by a caller's
 * own key type. They check its empty state, replacing, removing, insertion through the index
 * operator and the fixed size of a filled table. The text and custom key tests share one concern:
 * two keys that compare equal must also hash alike, or a lookup searches the wrong bucket.
 */
#include <gtest/gtest.h>

#include <iterator>

#include "afxtempl.h"

using HandleMap = CMap<HWND, HWND, int*, int*>;

namespace {
HWND Handle(uintptr_t value) { return reinterpret_cast<HWND>(value); }
} // namespace

TEST(CMap, EmptyMapHasTheMfcDefaults)
{
    HandleMap map;
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.GetHashTableSize(), 17u);
    int* found = nullptr;
    EXPECT_FALSE(map.Lookup(Handle(0x10), found));
    EXPECT_FALSE(map.RemoveKey(Handle(0x10)));
}

TEST(CMap, SetLookupReplaceAndRemove)
{
    int a = 1, b = 2;
    HandleMap map;
    map.SetAt(Handle(0x10), &a);
    // The offset 272 is 16 times 17, so 16 and 288 both leave 16 on division by 17. With the low
    // four bits dropped first they become 1 and 18, which again share a bucket.
    map.SetAt(Handle(0x10 + 17 * 16), &b); // same bucket as 0x10
    EXPECT_EQ(map.GetCount(), 2);

    int* found = nullptr;
    ASSERT_TRUE(map.Lookup(Handle(0x10), found));
    EXPECT_EQ(found, &a);
    map.SetAt(Handle(0x10), &b);
    EXPECT_EQ(map.GetCount(), 2);
    ASSERT_TRUE(map.Lookup(Handle(0x10), found));
    EXPECT_EQ(found, &b);

    EXPECT_TRUE(map.RemoveKey(Handle(0x10)));
    EXPECT_FALSE(map.Lookup(Handle(0x10), found));
    // The neighbour in the bucket must stay reachable after the other entry is unlinked.
    ASSERT_TRUE(map.Lookup(Handle(0x10 + 17 * 16), found));
    EXPECT_EQ(map.GetCount(), 1);

    map.RemoveAll();
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_FALSE(map.Lookup(Handle(0x10 + 17 * 16), found));
}

TEST(CMap, IndexEntersADefaultValue)
{
    CMap<int, int, int, int> map;
    // Reading a missing key already inserts it with the value 0, so the count below is 1 although
    // nothing was assigned here.
    EXPECT_EQ(map[5], 0);
    map[5] += 3;
    EXPECT_EQ(map[5], 3);
    EXPECT_EQ(map.GetCount(), 1);
}

TEST(CMap, HashTableSizeChangesOnlyWhileEmpty)
{
    CMap<int, int, int, int> map;
    map.InitHashTable(101);
    EXPECT_EQ(map.GetHashTableSize(), 101u);
    map[1] = 1;
    // With one entry present the request for 7 buckets is ignored and the size stays 101.
    map.InitHashTable(7);
    EXPECT_EQ(map.GetHashTableSize(), 101u);
}

// Device names as the recorder keys them: each text once in its own buffer, then looked up,
// counted and removed through copies at other addresses.
template <typename ARG_KEY>
void ExpectEqualTextsAreOneKey()
{
    const wchar_t* const names[] = {L"Microphone", L"Stereo Mix", L"Line In", L"virtual-audio-capturer",
                                    L"Monitor of Null Output", L"PulseAudio Input", L"", L"\x9EA6\x514B\x98CE"};
    CMap<CString, ARG_KEY, int, int> map;
    for (const wchar_t* name : names)
        map.SetAt(CString(name), 1);
    ASSERT_EQ(map.GetCount(), static_cast<INT_PTR>(std::size(names)));
    for (const wchar_t* name : names) {
        const CString elsewhere(name);
        int value = 0;
        EXPECT_TRUE(map.Lookup(elsewhere, value)) << elsewhere.str();
        // Must find the entry set to 1 and raise it to 2; a second entry would show in the count
        // and in the value checked below.
        map[elsewhere] += 1;
    }
    EXPECT_EQ(map.GetCount(), static_cast<INT_PTR>(std::size(names)));
    for (const wchar_t* name : names) {
        int value = 0;
        EXPECT_TRUE(map.Lookup(CString(name), value) && value == 2) << name;
        EXPECT_TRUE(map.RemoveKey(CString(name))) << name;
    }
    EXPECT_TRUE(map.IsEmpty());
}

TEST(CMap, EqualTextsAtTwoAddressesAreOneKey)
{
    ExpectEqualTextsAreOneKey<LPCTSTR>();
    ExpectEqualTextsAreOneKey<const CString&>();
}

namespace names {
// A key type of a caller's own, equal regardless of case, with the HashKey that goes with it.
struct NoCase {
    CString text;
};
bool operator==(const NoCase& a, const NoCase& b)
{
    return a.text.CompareNoCase(b.text) == 0;
}
// Must agree with operator==: equal keys need equal hashes, so the text is folded to one case
// first. Being in the key's namespace, it is found by argument-dependent lookup.
UINT HashKey(const NoCase& key)
{
    // MakeUpper changes the string in place, so it works on a copy of the const key.
    CString upper(key.text);
    return ::HashKey(upper.MakeUpper());
}
} // namespace names

TEST(CMap, KeyTypeOfTheCallerHashesWithItsOwnHashKey)
{
    CMap<names::NoCase, const names::NoCase&, int, int> map;
    const wchar_t* const spellings[] = {L"Stereo Mix", L"STEREO MIX", L"stereo mix", L"sTeReO mIx"};
    for (const wchar_t* spelling : spellings)
        map[names::NoCase{spelling}] += 1;
    EXPECT_EQ(map.GetCount(), 1);
    int value = 0;
    EXPECT_TRUE(map.Lookup(names::NoCase{L"Stereo MIX"}, value));
    // Four spellings added 1 each to the same entry.
    EXPECT_EQ(value, 4);
}
