// CMediaType and the media-type helpers.

#include <gtest/gtest.h>

#include <streams.h>

#include "PcmSource.h"
#include "TestUnknowns.h"

namespace {

CMediaType PcmType(DWORD rate)
{
    WAVEFORMATEX format = PcmFormat(rate, 16, 2);
    CMediaType type;
    // EXPECT, because ASSERT returns without a value and so does not compile in a function that
    // returns one.
    EXPECT_EQ(S_OK, CreateAudioMediaType(&format, &type, TRUE));
    return type;
}

TEST(MediaTypeTest, NewTypeIsEmptyAndInvalid)
{
    CMediaType type;
    EXPECT_FALSE(type.IsValid());
    EXPECT_TRUE(type.IsPartiallySpecified());
    EXPECT_EQ(nullptr, type.Format());
    EXPECT_EQ(0u, type.FormatLength());
    // An empty type still counts as fixed size, with one-byte samples, though no format backs it.
    EXPECT_TRUE(type.IsFixedSize());
    EXPECT_EQ(1u, type.GetSampleSize());
}

TEST(MediaTypeTest, AudioTypeFromWaveFormat)
{
    struct Case {
        WORD tag;
        const GUID* subtype;
        WORD extra;
        ULONG formatLength;
    } cases[] = {
        {WAVE_FORMAT_PCM, &MEDIASUBTYPE_PCM, 0, sizeof(WAVEFORMATEX)},
        {WAVE_FORMAT_PCM, &MEDIASUBTYPE_PCM, 22, sizeof(WAVEFORMATEX)}, // PCM has no extra bytes
        {WAVE_FORMAT_IEEE_FLOAT, &MEDIASUBTYPE_IEEE_FLOAT, 0, sizeof(WAVEFORMATEX)},
    };
    for (const Case& c : cases) {
        // The spare 32 bytes keep the 22 claimed by cbSize inside the block: 18 + 22 = 40 of 50.
        BYTE block[sizeof(WAVEFORMATEX) + 32] = {};
        auto* pFormat = reinterpret_cast<WAVEFORMATEX*>(block);
        *pFormat = PcmFormat(44100, 16, 2);
        pFormat->wFormatTag = c.tag;
        pFormat->cbSize = c.extra;
        CMediaType type;
        ASSERT_EQ(S_OK, CreateAudioMediaType(pFormat, &type, TRUE));
        EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Audio, *type.Type()));
        EXPECT_TRUE(IsEqualGUID(*c.subtype, *type.Subtype())) << c.tag;
        EXPECT_TRUE(IsEqualGUID(FORMAT_WaveFormatEx, *type.FormatType()));
        EXPECT_EQ(c.formatLength, type.FormatLength());
        // Two channels of 2 bytes each make 4 per sample frame.
        EXPECT_EQ(4u, type.GetSampleSize());
        EXPECT_EQ(44100u, reinterpret_cast<WAVEFORMATEX*>(type.Format())->nSamplesPerSec);
        // Holds for the case with 22 too: the stored format drops both the extra bytes and their
        // count.
        EXPECT_EQ(0, reinterpret_cast<WAVEFORMATEX*>(type.Format())->cbSize);
    }
}

TEST(MediaTypeTest, CopiesOwnTheirFormatAndReferenceTheirUnknown)
{
    // Declared first so that it outlives the types that release it.
    CountingUnknown unknown;
    CMediaType original = PcmType(44100);
    original.pUnk = &unknown;
    // Assigning pUnk does not count, so the reference that original will release is added by hand:
    // the count is now 2.
    unknown.AddRef();
    {
        CMediaType copy(original);
        EXPECT_TRUE(copy == original);
        EXPECT_NE(original.Format(), copy.Format());
        EXPECT_EQ(3, unknown.refs);
        CMediaType assigned;
        assigned = copy;
        EXPECT_EQ(4, unknown.refs);
        // Self-assignment must neither change the count nor free the format block before copying
        // it.
        assigned = assigned;
        EXPECT_EQ(4, unknown.refs);
        reinterpret_cast<WAVEFORMATEX*>(copy.Format())->nSamplesPerSec = 48000;
        EXPECT_TRUE(copy != original);
        EXPECT_TRUE(assigned == original);
    }
    // copy and assigned have each released theirs: 4 back to 2.
    EXPECT_EQ(2, unknown.refs);

    AM_MEDIA_TYPE* pTask = CreateMediaType(&original);
    ASSERT_NE(nullptr, pTask);
    EXPECT_EQ(3, unknown.refs);
    // The temporary raises the count to 4 and drops it again when the statement ends.
    EXPECT_TRUE(CMediaType(*pTask) == original);
    EXPECT_EQ(3, unknown.refs);
    DeleteMediaType(pTask);
    EXPECT_EQ(2, unknown.refs);
    // Clears original's pointers as well, so its destructor finds nothing left to release.
    FreeMediaType(original);
    EXPECT_EQ(1, unknown.refs);
    EXPECT_EQ(nullptr, original.Format());
}

TEST(MediaTypeTest, FormatBufferGrowsShrinksAndResets)
{
    CMediaType type(&MEDIATYPE_Audio);
    const BYTE bytes[] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(type.SetFormat(bytes, 6));
    ASSERT_NE(nullptr, type.ReallocFormatBuffer(10));
    EXPECT_EQ(10u, type.FormatLength());
    // Growing keeps the old bytes; the 4 new ones are not checked.
    EXPECT_EQ(0, memcmp(bytes, type.Format(), 6));
    ASSERT_NE(nullptr, type.ReallocFormatBuffer(3));
    EXPECT_EQ(0, memcmp(bytes, type.Format(), 3));
    BYTE* kept = type.Format();
    // A request for the current length keeps the same block.
    EXPECT_EQ(kept, type.AllocFormatBuffer(3));
    type.ResetFormatBuffer();
    EXPECT_EQ(nullptr, type.Format());
    EXPECT_EQ(0u, type.FormatLength());
}

TEST(MediaTypeTest, PartialTypesMatchOnWhatTheySet)
{
    CMediaType full = PcmType(44100);
    struct Case {
        const char* name;
        CMediaType partial;
        BOOL matches;
    };
    CMediaType audioOnly(&MEDIATYPE_Audio);
    CMediaType videoOnly(&MEDIATYPE_Video);
    CMediaType pcmSubtype;
    pcmSubtype.SetSubtype(&MEDIASUBTYPE_PCM);
    CMediaType otherFormat = PcmType(48000);
    Case cases[] = {
        {"nothing set", CMediaType(), TRUE},
        {"major type", audioOnly, TRUE},
        {"other major type", videoOnly, FALSE},
        {"subtype only", pcmSubtype, TRUE},
        {"same full type", PcmType(44100), TRUE},
        {"other format block", otherFormat, FALSE},
    };
    // A GUID left unset in the partial type matches anything. The 48000 type differs from full
    // only in its format block, which is compared once the format type is set.
    for (const Case& c : cases) {
        EXPECT_EQ(c.matches, full.MatchesPartial(&c.partial)) << c.name;
    }
    EXPECT_FALSE(full.IsPartiallySpecified());
    EXPECT_TRUE(audioOnly.IsPartiallySpecified());
}

} // namespace
