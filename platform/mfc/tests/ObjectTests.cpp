// Run-time class information and CArray.

#include <gtest/gtest.h>

#include <vector>

#include "afxtempl.h"
#include "afxwin.h"

namespace {

// The DECLARE and IMPLEMENT macros give the class its own CRuntimeClass, linked to the base named
// in IMPLEMENT_DYNAMIC. That base must match the C++ base, or IsKindOf follows the wrong chain.
class CPanelProbe : public CWnd {
    DECLARE_DYNAMIC(CPanelProbe)
};
IMPLEMENT_DYNAMIC(CPanelProbe, CWnd)

class CLinkProbe : public CStatic {
    DECLARE_DYNAMIC(CLinkProbe)
};
IMPLEMENT_DYNAMIC(CLinkProbe, CStatic)

TEST(RuntimeClass, ObjectsKnowTheirClassAndItsBases)
{
    CPanelProbe panel;
    CLinkProbe link;
    CDialog dialog;
    struct Case {
        const CObject* object;
        const CRuntimeClass* asked;
        bool kind;
    };
    // IsKindOf climbs from the object's class towards CObject, so bases at any distance match,
    // such as CCmdTarget for a CStatic, while classes on another branch do not.
    const Case cases[] = {
        {&panel, RUNTIME_CLASS(CPanelProbe), true}, {&panel, RUNTIME_CLASS(CWnd), true},
        {&panel, RUNTIME_CLASS(CObject), true},     {&panel, RUNTIME_CLASS(CStatic), false},
        {&link, RUNTIME_CLASS(CStatic), true},      {&link, RUNTIME_CLASS(CCmdTarget), true},
        {&link, RUNTIME_CLASS(CPanelProbe), false}, {&dialog, RUNTIME_CLASS(CWnd), true},
        {&dialog, RUNTIME_CLASS(CDialog), true},    {&dialog, RUNTIME_CLASS(CButton), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.object->IsKindOf(c.asked) != FALSE, c.kind)
            << c.object->GetRuntimeClass()->m_lpszClassName << " as " << c.asked->m_lpszClassName;

    const CRuntimeClass* linkClass = link.GetRuntimeClass();
    EXPECT_STREQ(linkClass->m_lpszClassName, "CLinkProbe");
    EXPECT_EQ(linkClass->m_nObjectSize, static_cast<int>(sizeof(CLinkProbe)));
    EXPECT_EQ(linkClass->GetBaseClass(), RUNTIME_CLASS(CStatic));
    // CObject is the root, and its null base is what ends the climb.
    EXPECT_EQ(RUNTIME_CLASS(CObject)->GetBaseClass(), nullptr);
}

TEST(CArray, GrowsInsertsAndRemovesInPlace)
{
    CArray<int, int> numbers;
    EXPECT_TRUE(numbers.IsEmpty());
    EXPECT_EQ(numbers.Add(10), 0);
    EXPECT_EQ(numbers.Add(30), 1);
    numbers.InsertAt(1, 20);
    numbers.InsertAt(0, 5, 2);
    // Before this call the array holds 5, 5, 10, 20, 30. Storing at index 6 grows it to seven
    // elements, and the skipped index 5 reads as 0.
    numbers.SetAtGrow(6, 60);
    EXPECT_EQ(std::vector<int>(numbers.GetData(), numbers.GetData() + numbers.GetSize()),
              (std::vector<int>{5, 5, 10, 20, 30, 0, 60}));
    // Removes three elements from index 1 on (5, 10, 20), which leaves 5, 30, 0, 60.
    numbers.RemoveAt(1, 3);
    EXPECT_EQ(numbers.GetSize(), 4);
    EXPECT_EQ(numbers[0], 5);
    EXPECT_EQ(numbers.GetAt(1), 30);
    EXPECT_EQ(numbers.GetUpperBound(), 3);
    numbers.RemoveAll();
    EXPECT_EQ(numbers.GetCount(), 0);
}

} // namespace
