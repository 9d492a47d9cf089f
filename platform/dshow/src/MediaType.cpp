/*
 * Manages the two resources an AM_MEDIA_TYPE carries, its format block and its pUnk reference.
 * CMediaType ties them to an object's lifetime, and the free functions do the same work for plain
 * structures. Copies run through CopyMediaType, which duplicates the block and adds a reference,
 * and FreeMediaType undoes both. Blocks come from the COM task allocator, so they can change owner
 * across interfaces.
 */
#include "MediaType.h"

#include <cstring>

#include <uuids.h>

CMediaType::CMediaType()
{
    InitMediaType();
}

CMediaType::CMediaType(const GUID* type)
{
    InitMediaType();
    majortype = *type;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& type, HRESULT* phr)
{
    // Set begins by freeing the old contents, so the pointers must be null before it runs.
    InitMediaType();
    HRESULT hr = Set(type);
    // Only a failure is written, so the caller must start *phr at S_OK.
    if (phr != nullptr && FAILED(hr)) {
        *phr = hr;
    }
}

CMediaType::CMediaType(const CMediaType& type, HRESULT* phr) : AM_MEDIA_TYPE()
{
    InitMediaType();
    HRESULT hr = Set(type);
    if (phr != nullptr && FAILED(hr)) {
        *phr = hr;
    }
}

CMediaType::~CMediaType()
{
    FreeMediaType(*this);
}

CMediaType& CMediaType::operator=(const CMediaType& type)
{
    // An assignment cannot report a failed copy; the object is then left as an empty type. Callers
    // who need to know use Set.
    Set(type);
    return *this;
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& type)
{
    Set(type);
    return *this;
}

// Sample size, the two flags and pUnk do not take part, so types that differ only in lSampleSize
// are equal.
bool CMediaType::operator==(const CMediaType& type) const
{
    return IsEqualGUID(majortype, type.majortype) && IsEqualGUID(subtype, type.subtype) &&
           IsEqualGUID(formattype, type.formattype) && cbFormat == type.cbFormat &&
           (cbFormat == 0 || std::memcmp(pbFormat, type.pbFormat, cbFormat) == 0);
}

HRESULT CMediaType::Set(const CMediaType& rt)
{
    return Set(static_cast<const AM_MEDIA_TYPE&>(rt));
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& rt)
{
    // Without this test a self-assignment would free the very block it is about to copy.
    if (&rt == this) {
        return S_OK;
    }
    FreeMediaType(*this);
    HRESULT hr = CopyMediaType(this, &rt);
    if (FAILED(hr)) {
        // The failed copy has already overwritten the fields with the source's, so they are reset
        // rather than left half filled.
        InitMediaType();
    }
    return hr;
}

void CMediaType::SetSampleSize(ULONG sz)
{
    if (sz == 0) {
        SetVariableSize();
    } else {
        bFixedSizeSamples = TRUE;
        lSampleSize = sz;
    }
}

void CMediaType::SetVariableSize()
{
    // lSampleSize keeps its old value, which means nothing while the samples are not of fixed
    // size.
    bFixedSizeSamples = FALSE;
}

BOOL CMediaType::SetFormat(const BYTE* pFormat, ULONG length)
{
    if (AllocFormatBuffer(length) == nullptr) {
        return FALSE;
    }
    if (length != 0) {
        std::memcpy(pbFormat, pFormat, length);
    }
    return TRUE;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length)
{
    return ReplaceFormatBuffer(length, false);
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length)
{
    return ReplaceFormatBuffer(length, true);
}

// The new block is allocated before the old one is freed, so a failure leaves the format as it
// was. A block of the right length is reused with its contents, even when they need not be kept.
BYTE* CMediaType::ReplaceFormatBuffer(ULONG length, bool keepContents)
{
    if (length == cbFormat && pbFormat != nullptr) {
        return pbFormat;
    }
    // A length of zero still gets one byte, so a null result means failure and nothing else.
    BYTE* pNew = static_cast<BYTE*>(CoTaskMemAlloc(length != 0 ? length : 1));
    if (pNew == nullptr) {
        return nullptr;
    }
    if (pbFormat != nullptr) {
        if (keepContents) {
            // Growing from 18 to 40 bytes copies 18 and leaves the other 22 unset; shrinking from
            // 40 to 18 copies 18.
            std::memcpy(pNew, pbFormat, cbFormat < length ? cbFormat : length);
        }
        CoTaskMemFree(pbFormat);
    }
    pbFormat = pNew;
    cbFormat = length;
    return pbFormat;
}

void CMediaType::ResetFormatBuffer()
{
    if (pbFormat != nullptr) {
        CoTaskMemFree(pbFormat);
    }
    pbFormat = nullptr;
    cbFormat = 0;
}

// Overwrites the pointers without freeing them, so it may only run on an object that owns nothing.
void CMediaType::InitMediaType()
{
    majortype = GUID_NULL;
    subtype = GUID_NULL;
    bFixedSizeSamples = TRUE;
    bTemporalCompression = FALSE;
    lSampleSize = 1;
    formattype = GUID_NULL;
    pUnk = nullptr;
    cbFormat = 0;
    pbFormat = nullptr;
}

// A GUID_NULL in ptype matches anything, but one in this object does not. The format block is
// compared only when ptype names a format type.
BOOL CMediaType::MatchesPartial(const CMediaType* ptype) const
{
    if (!IsEqualGUID(ptype->majortype, GUID_NULL) && !IsEqualGUID(majortype, ptype->majortype)) {
        return FALSE;
    }
    if (!IsEqualGUID(ptype->subtype, GUID_NULL) && !IsEqualGUID(subtype, ptype->subtype)) {
        return FALSE;
    }
    if (!IsEqualGUID(ptype->formattype, GUID_NULL)) {
        if (!IsEqualGUID(formattype, ptype->formattype) || cbFormat != ptype->cbFormat) {
            return FALSE;
        }
        if (cbFormat != 0 && std::memcmp(pbFormat, ptype->pbFormat, cbFormat) != 0) {
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CMediaType::IsPartiallySpecified() const
{
    return IsEqualGUID(majortype, GUID_NULL) || IsEqualGUID(formattype, GUID_NULL);
}

void WINAPI FreeMediaType(AM_MEDIA_TYPE& mt)
{
    if (mt.pbFormat != nullptr) {
        CoTaskMemFree(mt.pbFormat);
        mt.pbFormat = nullptr;
    }
    mt.cbFormat = 0;
    if (mt.pUnk != nullptr) {
        mt.pUnk->Release();
        mt.pUnk = nullptr;
    }
}

void WINAPI DeleteMediaType(AM_MEDIA_TYPE* pmt)
{
    if (pmt == nullptr) {
        return;
    }
    FreeMediaType(*pmt);
    CoTaskMemFree(pmt);
}

// The target's old contents are overwritten, not freed, so it must own nothing on entry.
HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource)
{
    *pmtTarget = *pmtSource;
    if (pmtSource->cbFormat != 0 && pmtSource->pbFormat != nullptr) {
        pmtTarget->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(pmtSource->cbFormat));
        if (pmtTarget->pbFormat == nullptr) {
            pmtTarget->cbFormat = 0;
            // The structure copy took the source's pUnk without a reference; clearing it stops a
            // later FreeMediaType from releasing one that was never added.
            pmtTarget->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(pmtTarget->pbFormat, pmtSource->pbFormat, pmtSource->cbFormat);
    } else {
        pmtTarget->pbFormat = nullptr;
        pmtTarget->cbFormat = 0;
    }
    if (pmtTarget->pUnk != nullptr) {
        pmtTarget->pUnk->AddRef();
    }
    return S_OK;
}

AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* pSrc)
{
    auto* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (pmt == nullptr) {
        return nullptr;
    }
    if (FAILED(CopyMediaType(pmt, pSrc))) {
        // The failed copy holds neither a block nor a reference, so freeing the structure is
        // enough.
        CoTaskMemFree(pmt);
        return nullptr;
    }
    return pmt;
}

HRESULT WINAPI CreateAudioMediaType(const WAVEFORMATEX* pwfx, AM_MEDIA_TYPE* pmt, BOOL bSetFormat)
{
    if (pwfx == nullptr || pmt == nullptr) {
        return E_POINTER;
    }
    pmt->majortype = MEDIATYPE_Audio;
    // Audio subtypes are the format tag in the first field of the base GUID of FOURCCs.
    pmt->subtype = MEDIASUBTYPE_PCM;
    // A format tag of 3 gives a subtype starting 00000003, and PCM's tag of 1 gives
    // MEDIASUBTYPE_PCM itself.
    pmt->subtype.Data1 = pwfx->wFormatTag;
    pmt->formattype = FORMAT_WaveFormatEx;
    pmt->bFixedSizeSamples = TRUE;
    pmt->bTemporalCompression = FALSE;
    pmt->lSampleSize = pwfx->nBlockAlign;
    pmt->pUnk = nullptr;
    if (!bSetFormat) {
        pmt->cbFormat = 0;
        pmt->pbFormat = nullptr;
        return S_OK;
    }
    // For PCM, cbSize is ignored here and zeroed in the copy, so the block's length and header
    // agree. A tag other than PCM with cbSize 32 takes 18 + 32 = 50 bytes, and PCM takes 18.
    ULONG size = sizeof(WAVEFORMATEX) + (pwfx->wFormatTag == WAVE_FORMAT_PCM ? 0 : pwfx->cbSize);
    pmt->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(size));
    if (pmt->pbFormat == nullptr) {
        pmt->cbFormat = 0;
        return E_OUTOFMEMORY;
    }
    std::memcpy(pmt->pbFormat, pwfx, size);
    if (pwfx->wFormatTag == WAVE_FORMAT_PCM) {
        reinterpret_cast<WAVEFORMATEX*>(pmt->pbFormat)->cbSize = 0;
    }
    pmt->cbFormat = size;
    return S_OK;
}
