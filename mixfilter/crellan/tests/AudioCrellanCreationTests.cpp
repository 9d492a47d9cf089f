// Creating the mixer when its pins cannot all be made: the factory function hands out no
// half-made filter.

#include <gtest/gtest.h>

#include "AudioCrellan.h"
#include "GraphTesting.h"
#include "NothrowAllocationFaults.h"

namespace {

TEST(AudioCrellanCreation, FailsWithoutObjectUnlessEveryPinIsMade)
{
    ComApartment com;
    // The baseline for the leak checks: a higher count later means that a pin or filter outlived
    // its failed creation.
    const LONG objects = CBaseObject::ObjectsActive();
    const struct {
        const char* name;
        std::size_t size;
        // Allocations of this size that succeed before one fails. If both pin classes have the
        // same size, output 0 needs 2, because the two inputs use up the first ones.
        int spared;
    } cases[] = {
        {"input 0", sizeof(CMultiIOInputPin), 0},
        {"input 1", sizeof(CMultiIOInputPin), 1},
        {"output 0", sizeof(CMultiIOOutputPin), sizeof(CMultiIOOutputPin) == sizeof(CMultiIOInputPin) ? 2 : 0},
    };
    for (const auto& c : cases) {
        HRESULT hr = S_OK;
        CUnknown* created = nullptr;
        {
            // The inner block limits the fault to the creation, so the checks run without it.
            NothrowAllocationFaults noPin(c.size, c.spared);
            created = AudioCrellan::CreateInstance(nullptr, &hr);
            EXPECT_EQ(noPin.Failed(), 1) << c.name;
        }
        EXPECT_EQ(created, nullptr) << c.name;
        EXPECT_EQ(hr, E_OUTOFMEMORY) << c.name;
        EXPECT_EQ(CBaseObject::ObjectsActive(), objects) << c.name << ": the pins made were let go";
    }

    HRESULT hr = S_OK;
    CUnknown* created = AudioCrellan::CreateInstance(nullptr, &hr);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(hr, S_OK);
    IBaseFilter* filter = nullptr;
    // A new CUnknown starts with no references; this query adds the only one, so the Release below
    // returns 0 and destroys the filter.
    ASSERT_EQ(created->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
    EXPECT_EQ(static_cast<AudioCrellan*>(filter)->GetPinCount(), 3);
    EXPECT_EQ(filter->Release(), 0u);
    EXPECT_EQ(CBaseObject::ObjectsActive(), objects);
}

} // namespace
