// The class factory and entry points of a server built on the kit.

#include <gtest/gtest.h>

#include <streams.h>

#include "GraphTesting.h"
#include "KitServer.h"
#include "KitTestServerIds.h"
#include "TestUnknowns.h"

namespace {

// {0F3C8E21-55AA-4C3B-8D11-6B2F7A9E4D10}: served by nobody.
const CLSID CLSID_Unknown = {0x0f3c8e21, 0x55aa, 0x4c3b, {0x8d, 0x11, 0x6b, 0x2f, 0x7a, 0x9e, 0x4d, 0x10}};

// Calls a server's exported functions directly, with no registration, and checks which class
// objects it hands out, what they create and when it may be unloaded. Control runs from
// GetClassObject to a factory and from there to an object, and each of these, as well as a server
// lock, must keep CanUnloadNow at S_FALSE. Reference counts returned by Release are the main
// evidence, so every test gives back all it took before it ends.
class ServerEntryPointsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.Loaded()); }

    ComApartment m_com;
    KitServer m_server;
};

TEST_F(ServerEntryPointsTest, ClassObjectsOnlyForServedClassesAndFactoryInterfaces)
{
    // Class and interface fail with different codes. A served class asked for an interface its
    // factory lacks gives E_NOINTERFACE, while an unknown class gives CLASS_E_CLASSNOTAVAILABLE
    // even for IUnknown.
    struct Case {
        const CLSID* clsid;
        const IID* iid;
        HRESULT result;
    } cases[] = {
        {&CLSID_KitTestFilter, &IID_IClassFactory, S_OK},
        {&CLSID_KitTestFilter, &IID_IUnknown, S_OK},
        {&CLSID_KitTestPage, &IID_IClassFactory, S_OK},
        {&CLSID_KitTestFilter, &IID_IBaseFilter, E_NOINTERFACE},
        {&CLSID_KitTestFilter, &IID_IClassFactory2, E_NOINTERFACE},
        {&CLSID_Unknown, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {&CLSID_Unknown, &IID_IUnknown, CLASS_E_CLASSNOTAVAILABLE},
    };
    for (const Case& c : cases) {
        // Starts as a non-null junk value, so the null check below proves that a failed call
        // clears the caller's pointer.
        IUnknown* pObject = reinterpret_cast<IUnknown*>(0x1);
        EXPECT_EQ(c.result, m_server.GetClassObject(*c.clsid, *c.iid, reinterpret_cast<void**>(&pObject)));
        if (c.result == S_OK) {
            ASSERT_NE(nullptr, pObject);
            // Zero means the caller held the only reference to this factory.
            EXPECT_EQ(0u, pObject->Release());
        } else {
            EXPECT_EQ(nullptr, pObject);
        }
    }
    EXPECT_EQ(E_POINTER, m_server.GetClassObject(CLSID_KitTestFilter, IID_IClassFactory, nullptr));
}

TEST_F(ServerEntryPointsTest, FactoriesCreateTheirRowsObjects)
{
    IBaseFilter* pFilter = nullptr;
    ASSERT_EQ(S_OK, m_server.Create(CLSID_KitTestFilter, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)));
    CLSID clsid;
    EXPECT_EQ(S_OK, pFilter->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(CLSID_KitTestFilter, clsid));
    IPin* pPin = PinById(pFilter, L"In");
    ASSERT_NE(nullptr, pPin);
    // A kit pin counts its references on its filter.
    EXPECT_EQ(2u, RefCount(pFilter));
    // The pin's release returns the filter's count: 2 with both pointers held, 1 once the pin is
    // given back.
    EXPECT_EQ(1u, pPin->Release());
    EXPECT_EQ(0u, pFilter->Release());

    IPropertyPage* pPage = nullptr;
    ASSERT_EQ(S_OK, m_server.Create(CLSID_KitTestPage, IID_IPropertyPage, reinterpret_cast<void**>(&pPage)));
    IBaseFilter* pNotFilter = nullptr;
    EXPECT_EQ(E_NOINTERFACE, pPage->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pNotFilter)));
    EXPECT_EQ(0u, pPage->Release());

    // The class is served, but the object it makes has no property page interface, so the failure
    // comes from the object and not from the class lookup.
    EXPECT_EQ(E_NOINTERFACE, m_server.Create(CLSID_KitTestFilter, IID_IPropertyPage, reinterpret_cast<void**>(&pPage)));
}

TEST_F(ServerEntryPointsTest, AggregatedObjectPassesReferencesToItsOuterObject)
{
    CountingUnknown outer;
    IBaseFilter* pFilter = nullptr;
    // COM allows an aggregated object to be created only through IUnknown, because the outer
    // object must get hold of the inner, non-delegating one.
    EXPECT_EQ(E_NOINTERFACE,
              m_server.Create(CLSID_KitTestFilter, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter), &outer));

    IUnknown* pInner = nullptr;
    ASSERT_EQ(S_OK, m_server.Create(CLSID_KitTestFilter, IID_IUnknown, reinterpret_cast<void**>(&pInner), &outer));
    ASSERT_EQ(S_OK, pInner->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)));
    // The filter interface delegates its counting, so the query takes outer from 1 to 2 and the
    // release below takes it back to 1.
    EXPECT_EQ(2, outer.refs);
    pFilter->Release();
    EXPECT_EQ(1, outer.refs);
    // The inner IUnknown keeps a count of its own, untouched by the calls counted on outer, and
    // its last release destroys the filter.
    EXPECT_EQ(0u, pInner->Release());
}

TEST_F(ServerEntryPointsTest, CanUnloadOnlyWithoutObjectsAndLocks)
{
    EXPECT_EQ(S_OK, m_server.CanUnloadNow());
    IClassFactory* pFactory = nullptr;
    ASSERT_EQ(S_OK, m_server.GetClassObject(CLSID_KitTestFilter, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)));
    // The factory itself is an object of the server that its holder will call again.
    EXPECT_EQ(S_FALSE, m_server.CanUnloadNow());

    IBaseFilter* pFilter = nullptr;
    ASSERT_EQ(S_OK, pFactory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)));
    // The factory is released while its filter lives on, so the next check shows that the filter
    // alone keeps the server loaded.
    EXPECT_EQ(0u, pFactory->Release());
    EXPECT_EQ(S_FALSE, m_server.CanUnloadNow());
    EXPECT_EQ(0u, pFilter->Release());
    EXPECT_EQ(S_OK, m_server.CanUnloadNow());

    ASSERT_EQ(S_OK, m_server.GetClassObject(CLSID_KitTestFilter, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)));
    EXPECT_EQ(S_OK, pFactory->LockServer(TRUE));
    EXPECT_EQ(0u, pFactory->Release());
    EXPECT_EQ(S_FALSE, m_server.CanUnloadNow()) << "locked without a factory alive";
    // The lock belongs to the server and not to the factory that set it, so a new factory can undo
    // it. The order matters: this factory counts as an object too and has to be released before
    // the server reports that it can unload.
    ASSERT_EQ(S_OK, m_server.GetClassObject(CLSID_KitTestFilter, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)));
    EXPECT_EQ(S_OK, pFactory->LockServer(FALSE));
    EXPECT_EQ(0u, pFactory->Release());
    EXPECT_EQ(S_OK, m_server.CanUnloadNow());
}

TEST_F(ServerEntryPointsTest, UnlockWithoutALockDoesNotCancelTheNextLock)
{
    IClassFactory* pFactory = nullptr;
    ASSERT_EQ(S_OK, m_server.GetClassObject(CLSID_KitTestFilter, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)));
    // The lock count must stop at zero. If this call took it to -1, the next LockServer(TRUE)
    // would bring it only to 0, and CanUnloadNow would return S_OK although a lock is held.
    EXPECT_EQ(S_OK, pFactory->LockServer(FALSE));
    EXPECT_EQ(S_OK, pFactory->LockServer(TRUE));
    EXPECT_EQ(0u, pFactory->Release());
    EXPECT_EQ(S_FALSE, m_server.CanUnloadNow()) << "the host holds a lock";

    ASSERT_EQ(S_OK, m_server.GetClassObject(CLSID_KitTestFilter, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)));
    // One unlock is enough to balance the one lock, so the earlier extra unlock has left no trace
    // in either direction.
    EXPECT_EQ(S_OK, pFactory->LockServer(FALSE));
    EXPECT_EQ(0u, pFactory->Release());
    EXPECT_EQ(S_OK, m_server.CanUnloadNow());
}

} // namespace
