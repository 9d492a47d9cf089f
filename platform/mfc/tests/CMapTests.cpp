#include <gtest/gtest.h>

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
    ASSERT_TRUE(map.Lookup(Handle(0x10 + 17 * 16), found));
    EXPECT_EQ(map.GetCount(), 1);

    map.RemoveAll();
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_FALSE(map.Lookup(Handle(0x10 + 17 * 16), found));
}

TEST(CMap, IndexEntersADefaultValue)
{
    CMap<int, int, int, int> map;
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
    map.InitHashTable(7);
    EXPECT_EQ(map.GetHashTableSize(), 101u);
}
