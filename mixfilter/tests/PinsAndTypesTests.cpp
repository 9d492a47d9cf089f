// Pin numbering, pin lookup by identifier and the type lists of the multi-pin framework.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "GraphTesting.h"
#include "TestMultiFilter.h"

namespace {

std::wstring PinId(CBasePin* pPin)
{
    LPWSTR id = nullptr;
    if (pPin == nullptr || FAILED(pPin->QueryId(&id))) {
        return L"<none>";
    }
    std::wstring text(id);
    // QueryId allocates the string with the COM task allocator and leaves it to the caller, so it
    // is freed here, after the copy.
    CoTaskMemFree(id);
    return text;
}

// Sets the three GUIDs only. The format block stays empty, even with FORMAT_WaveFormatEx, so such
// a type suits checks that compare GUIDs but not code that reads a WAVEFORMATEX.
CMediaType AudioType(const GUID& subtype, const GUID& format)
{
    CMediaType type(&MEDIATYPE_Audio);
    type.SetSubtype(&subtype);
    type.SetFormatType(&format);
    return type;
}

// The slot of a virtual operation in its class's primary virtual table. g++ follows the
// Itanium C++ ABI, where a pointer to a virtual member holds the slot's byte offset plus 1.
template <typename MemberFunction>
std::ptrdiff_t VirtualSlot(MemberFunction function)
{
    // Mirrors the two words of a member pointer. Copying the bytes with memcpy avoids a cast that
    // the language does not allow between a member pointer and an integer.
    struct {
        std::uintptr_t ptr;
        std::ptrdiff_t adj;
    } representation;
    static_assert(sizeof(representation) == sizeof(function), "Itanium member pointer");
    std::memcpy(&representation, &function, sizeof(representation));
    // The low bit is set for a virtual member only, since a plain function's address is even. A
    // non-zero adj means the operation belongs to a base at another offset, whose table is not the
    // primary one.
    if ((representation.ptr & 1) == 0 || representation.adj != 0) {
        return -1; // not a virtual operation of the primary table
    }
    // With 8-byte pointers, a stored value of 17 gives (17 - 1) / 8, which is slot 2.
    return static_cast<std::ptrdiff_t>((representation.ptr - 1) / sizeof(void*));
}

// The kit's filter with one operation added: its slot is the first after the kit's table.
class KitFilterWithOneMore : public CBaseFilter {
public:
    // Pure, so it needs no body: the class is never created, and only this member's pointer is
    // taken.
    virtual void FirstOperationAfterTheKit() = 0;
};

// The object count is taken when the fixture is built and compared in TearDown. A test that
// forgets one Release therefore fails here, even if its own checks passed.
class PinsAndTypesTest : public ::testing::Test {
protected:
    // Every filter and pin a test makes is gone by its end.
    void TearDown() override { EXPECT_EQ(m_objects, CBaseObject::ObjectsActive()); }

    // Declared before the count, so it is built first. TearDown runs before the members are
    // destroyed, so it still exists when the counts are compared.
    ComApartment m_com;
    const LONG m_objects = CBaseObject::ObjectsActive();
};

TEST_F(PinsAndTypesTest, DefaultFilterNumbersInputsBeforeOutputs)
{
    TestMultiFilter* pFilter = TestMultiFilter::Create();
    EXPECT_EQ(2, pFilter->GetPinCount());
    struct Case {
        int n;
        // The default filter has one input and one output, so 0 and 1 are the whole range. The
        // numbers 2 and -1 lie just outside its two ends.
        const wchar_t* id;
    } cases[] = {{0, L"Input 0"}, {1, L"Output 0"}, {2, L"<none>"}, {-1, L"<none>"}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.id, PinId(pFilter->GetPin(c.n))) << "pin " << c.n;
    }
    // Create hands over one reference, so a result of 0 shows that nothing in the test left
    // another one behind.
    EXPECT_EQ(0u, pFilter->Release());
}

TEST_F(PinsAndTypesTest, SeveralPinsShareOneNumbering)
{
    TestFilterOptions options;
    options.inputs = 2;
    options.outputs = 2;
    TestMultiFilter* pFilter = TestMultiFilter::Create(options);
    ASSERT_EQ(4, pFilter->GetPinCount());
    const wchar_t* ids[] = {L"Input 0", L"Input 1", L"Output 0", L"Output 1"};
    // Outputs start where the inputs end: with two inputs, number 2 is "Output 0" and number 3 is
    // "Output 1".
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(ids[n], PinId(pFilter->GetPin(n)));
    }
    // OutputPin counts among the outputs alone, while GetPin counts over all pins, so output 1 is
    // pin 2 + 1 = 3.
    EXPECT_EQ(pFilter->OutputPin(1), pFilter->GetPin(3));

    IEnumPins* pEnum = nullptr;
    ASSERT_EQ(S_OK, pFilter->EnumPins(&pEnum));
    // One slot more than there are pins. Next must then return S_FALSE and report 4, which also
    // shows that the enumeration ends where GetPinCount says.
    IPin* pins[5] = {};
    ULONG fetched = 0;
    EXPECT_EQ(S_FALSE, pEnum->Next(5, pins, &fetched));
    ASSERT_EQ(4u, fetched);
    for (ULONG i = 0; i < fetched; ++i) {
        // The enumerator must follow the order of GetPin. The cast picks the pin's IPin base, the
        // pointer that the enumerator hands out.
        EXPECT_EQ(static_cast<IPin*>(pFilter->GetPin(static_cast<int>(i))), pins[i]);
        // Next adds a reference to each pin it returns. One left over would also hold the filter,
        // and the last Release below would not reach 0.
        pins[i]->Release();
    }
    EXPECT_EQ(0u, pEnum->Release());
    EXPECT_EQ(0u, pFilter->Release());
}

TEST_F(PinsAndTypesTest, FindPinTable)
{
    TestFilterOptions options;
    // Only the inputs are raised to two, so the filter has inputs 0 and 1 and output 0. "Input 2"
    // and "Output 1" are thus the first numbers past each end.
    options.inputs = 2;
    TestMultiFilter* pFilter = TestMultiFilter::Create(options);
    struct Case {
        const wchar_t* id;
        HRESULT result;
        const wchar_t* pin; // identifier of the pin found
    } cases[] = {
        {L"Output 0", S_OK, L"Output 0"},
        {L"Input 0", S_OK, L"Input 0"},
        {L"Input 1", S_OK, L"Input 1"},
        // Only a pin's whole name, exactly, names it.
        {L"Input10", VFW_E_NOT_FOUND, nullptr},
        {L"Input 1x", VFW_E_NOT_FOUND, nullptr},
        {L"Input 01", VFW_E_NOT_FOUND, nullptr},
        {L"OutpuXX0", VFW_E_NOT_FOUND, nullptr},
        {L"Input  1", VFW_E_NOT_FOUND, nullptr},
        {L"Input +1", VFW_E_NOT_FOUND, nullptr},
        {L" Input 0", VFW_E_NOT_FOUND, nullptr},
        {L"Input 0 ", VFW_E_NOT_FOUND, nullptr},
        {L"Outpu 0", VFW_E_NOT_FOUND, nullptr},
        {L"Input 2", VFW_E_NOT_FOUND, nullptr},
        {L"Output 1", VFW_E_NOT_FOUND, nullptr},
        {L"Output -1", VFW_E_NOT_FOUND, nullptr},
        {L"Input", VFW_E_NOT_FOUND, nullptr},
        {L"Input ", VFW_E_NOT_FOUND, nullptr},
        {L"Input x", VFW_E_NOT_FOUND, nullptr},
        {L"Output", VFW_E_NOT_FOUND, nullptr},
        {L"Input 99999999999", VFW_E_NOT_FOUND, nullptr},
        {L"input 0", VFW_E_NOT_FOUND, nullptr},
        {L"output 0", VFW_E_NOT_FOUND, nullptr},
        {L"In 0", VFW_E_NOT_FOUND, nullptr},
        {L"", VFW_E_NOT_FOUND, nullptr},
        {L"Input \x4E2D", VFW_E_NOT_FOUND, nullptr},
    };
    for (const Case& c : cases) {
        // Starts as a non-null value to prove that FindPin itself writes null when it finds
        // nothing. With a null start, an untouched result would pass as well.
        IPin* pPin = reinterpret_cast<IPin*>(0x1);
        EXPECT_EQ(c.result, pFilter->FindPin(c.id, &pPin)) << c.id;
        if (c.pin == nullptr) {
            EXPECT_EQ(nullptr, pPin) << c.id;
            continue;
        }
        // Stops the test on a null result, because the lines below call through the pointer.
        ASSERT_NE(nullptr, pPin) << c.id;
        LPWSTR found = nullptr;
        ASSERT_EQ(S_OK, pPin->QueryId(&found));
        EXPECT_STREQ(c.pin, found) << c.id;
        CoTaskMemFree(found);
        // Exactly one reference was added: the filter's plus ours.
        EXPECT_EQ(1u, pPin->Release()) << c.id;
    }
    // Both pointers are required: a null result pointer or a null name gives E_POINTER, not
    // VFW_E_NOT_FOUND.
    EXPECT_EQ(E_POINTER, pFilter->FindPin(L"Input 0", nullptr));
    IPin* pNone = nullptr;
    EXPECT_EQ(E_POINTER, pFilter->FindPin(nullptr, &pNone));

    // A valid name of 7 characters followed by 250 spaces, 257 in all. A lookup that compared only
    // the start, or cut the name short, would wrongly find "Input 0".
    std::wstring longId = L"Input 0" + std::wstring(250, L' ');
    IPin* pPin = nullptr;
    EXPECT_EQ(VFW_E_NOT_FOUND, pFilter->FindPin(longId.c_str(), &pPin));
    EXPECT_EQ(0u, pFilter->Release());
}

// Takes each pin's identifier from QueryId and feeds it to FindPin, which must lead back to the
// same object. This ties the two directions together without naming the text they agree on.
TEST_F(PinsAndTypesTest, FindPinGivesEveryPinBackByItsOwnId)
{
    TestFilterOptions options;
    options.inputs = 3;
    options.outputs = 2;
    TestMultiFilter* pFilter = TestMultiFilter::Create(options);
    for (int n = 0; n < pFilter->GetPinCount(); ++n) {
        // GetPin adds no reference, so this pointer is not released; FindPin adds one, so pFound
        // is.
        CBasePin* pPin = pFilter->GetPin(n);
        LPWSTR id = nullptr;
        ASSERT_EQ(S_OK, pPin->QueryId(&id));
        IPin* pFound = nullptr;
        EXPECT_EQ(S_OK, pFilter->FindPin(id, &pFound)) << id;
        EXPECT_EQ(static_cast<IPin*>(pPin), pFound) << id;
        CoTaskMemFree(id);
        // A failed EXPECT does not end the test, so a missing pin must be skipped here for the
        // loop to go on to the next one.
        if (pFound != nullptr) {
            pFound->Release();
        }
    }
    EXPECT_EQ(0u, pFilter->Release());
}

TEST_F(PinsAndTypesTest, CheckTypesAgainstAllPinsAndPerPinLists)
{
    // Each row's type is put to both directions, and the two results are expected separately. An
    // entry added for one direction must not make the other accept the type.
    struct Case {
        const char* name;
        std::function<void(TestMultiFilter&)> registerTypes;
        CMediaType type;
        HRESULT input;
        HRESULT output;
    };
    // A null GUID in an entry matches every value of that field. The typed variable lets the
    // lambdas capture it by value.
    const GUID* any = nullptr;
    Case cases[] = {
        {"exact entry", [](TestMultiFilter& f) { f.AddInputMediaType(&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM, &FORMAT_WaveFormatEx, -1); },
         AudioType(MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx), S_OK, VFW_E_TYPE_NOT_ACCEPTED},
        {"other subtype refused", [](TestMultiFilter& f) { f.AddInputMediaType(&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM, &FORMAT_WaveFormatEx, -1); },
         AudioType(MEDIASUBTYPE_IEEE_FLOAT, FORMAT_WaveFormatEx), VFW_E_TYPE_NOT_ACCEPTED, VFW_E_TYPE_NOT_ACCEPTED},
        {"major type only accepts any subtype and format", [any](TestMultiFilter& f) { f.AddInputMediaType(&MEDIATYPE_Audio, any, any, -1); },
         AudioType(MEDIASUBTYPE_IEEE_FLOAT, FORMAT_None), S_OK, VFW_E_TYPE_NOT_ACCEPTED},
        {"other major type refused", [any](TestMultiFilter& f) { f.AddInputMediaType(&MEDIATYPE_Audio, any, any, -1); },
         CMediaType(&MEDIATYPE_Video), VFW_E_TYPE_NOT_ACCEPTED, VFW_E_TYPE_NOT_ACCEPTED},
        {"empty lists refuse everything", [](TestMultiFilter&) {},
         AudioType(MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx), VFW_E_TYPE_NOT_ACCEPTED, VFW_E_TYPE_NOT_ACCEPTED},
        {"per-pin entry counts for every pin", [](TestMultiFilter& f) { f.AddInputMediaType(&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM, nullptr, 1); },
         AudioType(MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx), S_OK, VFW_E_TYPE_NOT_ACCEPTED},
        {"output entry", [any](TestMultiFilter& f) { f.AddOutputMediaType(any, &MEDIASUBTYPE_PCM, any, -1); },
         AudioType(MEDIASUBTYPE_PCM, FORMAT_None), VFW_E_TYPE_NOT_ACCEPTED, S_OK},
        {"per-pin output entry", [any](TestMultiFilter& f) { f.AddOutputMediaType(&MEDIATYPE_Audio, any, any, 0); },
         AudioType(MEDIASUBTYPE_PCM, FORMAT_None), VFW_E_TYPE_NOT_ACCEPTED, S_OK},
        {"later entry matches", [any](TestMultiFilter& f) {
             // The video entry comes first and does not match the audio type, so the search has to
             // go on to the second entry.
             f.AddInputMediaType(&MEDIATYPE_Video, any, any, -1);
             f.AddInputMediaType(&MEDIATYPE_Audio, any, any, -1);
         },
         AudioType(MEDIASUBTYPE_PCM, FORMAT_None), S_OK, VFW_E_TYPE_NOT_ACCEPTED},
    };
    for (const Case& c : cases) {
        TestFilterOptions options;
        options.inputs = 2;
        // The callback must be in the options before Create, since the types are registered while
        // the filter is being constructed. When set, it replaces the default PCM entries of both
        // directions.
        options.registerTypes = c.registerTypes;
        // A new filter for each row keeps the entries of one row from being seen by the next.
        TestMultiFilter* pFilter = TestMultiFilter::Create(options);
        EXPECT_EQ(c.input, pFilter->CheckInputType(&c.type)) << c.name;
        EXPECT_EQ(c.output, pFilter->CheckOutputType(&c.type)) << c.name;
        EXPECT_EQ(0u, pFilter->Release());
    }
}

TEST_F(PinsAndTypesTest, SetMediaTypeCountsOnlyThePinsOwnList)
{
    TestFilterOptions options;
    options.inputs = 2;
    options.registerTypes = [](TestMultiFilter& f) {
        // Only input 1 gets an entry. Input 0 exists but has no list of its own, which is what the
        // rows below tell apart.
        f.AddInputMediaType(&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM, nullptr, 1);
    };
    TestMultiFilter* pFilter = TestMultiFilter::Create(options);
    CMediaType pcm = AudioType(MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx);
    CMediaType video(&MEDIATYPE_Video);
    struct Case {
        // Index 5 has neither a pin nor a list and fails just as pin 0 does.
        PIN_DIRECTION dir;
        const CMediaType* type;
        int pin;
        HRESULT result;
    } cases[] = {
        {PINDIR_INPUT, &pcm, 0, E_FAIL},
        {PINDIR_INPUT, &pcm, 1, S_OK},
        {PINDIR_INPUT, &video, 1, E_FAIL},
        {PINDIR_INPUT, &pcm, 5, E_FAIL},
        // The output direction is checked against the input lists too.
        {PINDIR_OUTPUT, &pcm, 1, S_OK},
        {PINDIR_OUTPUT, &pcm, 0, E_FAIL},
    };
    // CheckInputType takes no pin index, so the entry of pin 1 is enough here, although
    // SetMediaType refuses the same type for pin 0 in the first row below.
    EXPECT_EQ(S_OK, pFilter->CheckInputType(&pcm));
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, pFilter->SetMediaType(c.dir, c.type, c.pin)) << "pin " << c.pin << " dir " << c.dir;
    }
    // The all-pins list answers for every index.
    pFilter->AddInputMediaType(&MEDIATYPE_Video, nullptr, nullptr, -1);
    // Pin 0 still has no list of its own, so this success can come only from the entry just added
    // for all pins. Lists may thus grow after the pins were made.
    EXPECT_EQ(S_OK, pFilter->SetMediaType(PINDIR_INPUT, &video, 0));
    EXPECT_EQ(0u, pFilter->Release());
}

TEST_F(PinsAndTypesTest, SetMediaTypeIsReachedFromTheFilterInterface)
{
    // As a program does that holds only the filter's IBaseFilter.
    TestFilterOptions options;
    // The default registration is kept: PCM audio for all pins. So PCM passes for both input
    // indexes, and video fails.
    options.inputs = 2;
    TestMultiFilter* pCreated = TestMultiFilter::Create(options);
    IBaseFilter* pBaseFilter = nullptr;
    ASSERT_EQ(S_OK, pCreated->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pBaseFilter)));
    // This downcast is unchecked and applies an offset fixed at compile time. The next line
    // confirms that it lands on the same object as the pointer from Create.
    CMultiIOBaseFilter* pFilter = static_cast<CMultiIOBaseFilter*>(pBaseFilter);
    EXPECT_EQ(static_cast<CMultiIOBaseFilter*>(pCreated), pFilter);
    CMediaType pcm = AudioType(MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx);
    CMediaType video(&MEDIATYPE_Video);
    EXPECT_EQ(S_OK, pFilter->SetMediaType(PINDIR_INPUT, &pcm, 0));
    EXPECT_EQ(S_OK, pFilter->SetMediaType(PINDIR_INPUT, &pcm, 1));
    EXPECT_EQ(S_OK, pFilter->SetMediaType(PINDIR_OUTPUT, &pcm, 0));
    EXPECT_EQ(E_FAIL, pFilter->SetMediaType(PINDIR_INPUT, &video, 0));
    // Gives back the reference from QueryInterface and leaves the one from Create.
    EXPECT_EQ(1u, pBaseFilter->Release());
    EXPECT_EQ(0u, pCreated->Release());
}

TEST_F(PinsAndTypesTest, HooksKeepTheirSlotsRightAfterTheKitsOperations)
{
    // Programs compiled against this declaration call SetMediaType by its slot.
    typedef CMultiIOBaseFilter F;
    // The array lists the hooks in the order their slots must have, so index i stands for slot
    // first + i. SetMediaType, at index 14, must sit 14 slots after CheckInputType. Adding,
    // removing or moving a virtual operation among them shifts the later slots and fails the test.
    const std::ptrdiff_t hooks[] = {
        VirtualSlot(&F::CheckInputType),  VirtualSlot(&F::CompleteConnect),
        VirtualSlot(&F::BreakConnect),    VirtualSlot(&F::Receive),
        VirtualSlot(&F::InitializeOutputSample), VirtualSlot(&F::GetInitialInputPinCount),
        VirtualSlot(&F::GetInitialOutputPinCount), VirtualSlot(&F::CanAddInputPin),
        VirtualSlot(&F::CanAddOutputPin), VirtualSlot(&F::RegisterInputTypes),
        VirtualSlot(&F::RegisterOutputTypes), VirtualSlot(&F::DecideBufferSize),
        VirtualSlot(&F::CheckOutputType), VirtualSlot(&F::GetMediaType),
        VirtualSlot(&F::SetMediaType),    VirtualSlot(&F::EndOfStream),
        VirtualSlot(&F::BeginFlush),      VirtualSlot(&F::EndFlush),
        VirtualSlot(&F::NewSegment),
    };
    // The start is measured on a class derived from the kit's filter, not written as a number, so
    // it follows the size of the kit's table.
    const std::ptrdiff_t first = VirtualSlot(&KitFilterWithOneMore::FirstOperationAfterTheKit);
    // Rules out the -1 that VirtualSlot returns for anything but a primary virtual operation.
    ASSERT_GT(first, 0);
    for (size_t i = 0; i < std::size(hooks); ++i) {
        EXPECT_EQ(first + static_cast<std::ptrdiff_t>(i), hooks[i]) << "hook " << i;
    }
    // Overrides of the kit's operations take the kit's slots, not new ones.
    EXPECT_EQ(VirtualSlot(&CBaseFilter::Stop), VirtualSlot(&F::Stop));
    EXPECT_EQ(VirtualSlot(&CBaseFilter::GetPin), VirtualSlot(&F::GetPin));
}

TEST_F(PinsAndTypesTest, PerPinEntriesGoToTheMapOfTheirDirection)
{
    TestFilterOptions options;
    // An empty callback keeps the default PCM entries out, so every list starts empty and the
    // counts below come from this test's own calls.
    options.registerTypes = [](TestMultiFilter&) {};
    TestMultiFilter* pFilter = TestMultiFilter::Create(options);
    pFilter->AddOutputMediaType(&MEDIATYPE_Audio, nullptr, nullptr, 0);
    EXPECT_TRUE(pFilter->InputPinTypes().empty());
    EXPECT_EQ(0u, pFilter->InputTypeCount());
    // The maps are keyed by pin index. The key 0 appears with the first entry for that pin, and
    // later entries for it join the same list.
    ASSERT_EQ(1u, pFilter->OutputPinTypes().count(0));
    EXPECT_EQ(1u, pFilter->OutputPinTypes().at(0).size());
    pFilter->AddOutputMediaType(&MEDIATYPE_Video, nullptr, nullptr, 0);
    // The filter has a single input, yet an entry for index 3 is kept: adding a type does not
    // require the pin to exist.
    pFilter->AddInputMediaType(&MEDIATYPE_Audio, nullptr, nullptr, 3);
    EXPECT_EQ(2u, pFilter->OutputPinTypes().at(0).size());
    EXPECT_EQ(1u, pFilter->InputPinTypes().at(3).size());
    // The type counts cover the entries for all pins only, so they stay at 0 although two entries
    // were added for output 0.
    EXPECT_EQ(0u, pFilter->OutputTypeCount());
    EXPECT_EQ(0u, pFilter->Release());
}

TEST_F(PinsAndTypesTest, SecondCreateInitialPinsDoesNothing)
{
    TestMultiFilter* pFilter = TestMultiFilter::Create();
    // The constructor has already called this once. The repeat must report success without adding
    // pins, calling the register hooks again or doubling the one default input type.
    EXPECT_EQ(S_OK, pFilter->CreateInitialPins());
    EXPECT_EQ(2, pFilter->GetPinCount());
    EXPECT_EQ(1, pFilter->RegisterInputCalls());
    EXPECT_EQ(1, pFilter->RegisterOutputCalls());
    EXPECT_EQ(1u, pFilter->InputTypeCount());
    EXPECT_EQ(0u, pFilter->Release());
}

TEST_F(PinsAndTypesTest, EveryPinAndTheFilterGoWithTheLastRelease)
{
    LONG before = CBaseObject::ObjectsActive();
    TestFilterOptions options;
    options.inputs = 3;
    options.outputs = 2;
    TestMultiFilter* pFilter = TestMultiFilter::Create(options);
    // Three inputs, two outputs and the filter itself make six objects.
    EXPECT_EQ(before + 6, CBaseObject::ObjectsActive());
    // Pins count their own references: one, the filter's.
    for (int n = 0; n < pFilter->GetPinCount(); ++n) {
        EXPECT_EQ(1u, RefCount(static_cast<IPin*>(pFilter->GetPin(n)))) << n;
    }
    // A pin reference holds the filter, once however often the pin is held.
    IPin* pPin = PinById(pFilter, L"Input 1");
    // The pin now counts 3: the filter's reference, the one from PinById and this one. The filter
    // counts 2: the one from Create and a single one for the held pin. The releases below return 2
    // and then 1.
    pPin->AddRef();
    EXPECT_EQ(2u, RefCount(pFilter->GetOwner()));
    EXPECT_EQ(2u, pPin->Release());
    EXPECT_EQ(1u, pPin->Release());
    // Dropping the last outside reference to the pin also gives up its hold on the filter, so only
    // the reference from Create remains.
    EXPECT_EQ(1u, RefCount(pFilter->GetOwner()));
    EXPECT_EQ(0u, pFilter->Release());
    EXPECT_EQ(before, CBaseObject::ObjectsActive());
}

} // namespace
