#pragma once
// CMediaType, an AM_MEDIA_TYPE that owns its format block, and the helpers for media types
// allocated with the task allocator (as enumerators and ConnectionMediaType hand them out).

#include <windows.h>
#include <strmif.h>
#include <mmreg.h>

class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    explicit CMediaType(const GUID* majortype);
    CMediaType(const AM_MEDIA_TYPE& type, HRESULT* phr = nullptr);
    CMediaType(const CMediaType& type, HRESULT* phr = nullptr);
    ~CMediaType();

    CMediaType& operator=(const CMediaType& type);
    CMediaType& operator=(const AM_MEDIA_TYPE& type);
    bool operator==(const CMediaType& type) const;
    bool operator!=(const CMediaType& type) const { return !(*this == type); }

    // Replaces this type by a deep copy of rt; E_OUTOFMEMORY leaves this type empty.
    HRESULT Set(const CMediaType& rt);
    HRESULT Set(const AM_MEDIA_TYPE& rt);

    BOOL IsValid() const { return !IsEqualGUID(majortype, GUID_NULL); }

    const GUID* Type() const { return &majortype; }
    void SetType(const GUID* ptype) { majortype = *ptype; }
    const GUID* Subtype() const { return &subtype; }
    void SetSubtype(const GUID* ptype) { subtype = *ptype; }
    const GUID* FormatType() const { return &formattype; }
    void SetFormatType(const GUID* pformattype) { formattype = *pformattype; }

    BOOL IsFixedSize() const { return bFixedSizeSamples; }
    BOOL IsTemporalCompressed() const { return bTemporalCompression; }
    ULONG GetSampleSize() const { return IsFixedSize() ? lSampleSize : 0; }
    void SetSampleSize(ULONG sz);
    void SetVariableSize();
    void SetTemporalCompression(BOOL bCompressed) { bTemporalCompression = bCompressed; }

    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    // Copies the block into a format buffer of exactly that length.
    BOOL SetFormat(const BYTE* pFormat, ULONG length);
    // A format buffer of the given length; an existing buffer of that length is kept.
    BYTE* AllocFormatBuffer(ULONG length);
    // Grows or shrinks the format buffer, keeping what fits.
    BYTE* ReallocFormatBuffer(ULONG length);
    void ResetFormatBuffer();

    // Back to the state of a new type: nothing set, fixed-size samples of one byte.
    void InitMediaType();
    // True when every part set in ptype (non-null GUIDs, a format block) equals this type.
    BOOL MatchesPartial(const CMediaType* ptype) const;
    BOOL IsPartiallySpecified() const;

private:
    BYTE* ReplaceFormatBuffer(ULONG length, bool keepContents);
};

// Frees the format block and the pUnk reference of a type, leaving the structure.
void WINAPI FreeMediaType(AM_MEDIA_TYPE& mt);
// Frees a type allocated with CoTaskMemAlloc, with its format block.
void WINAPI DeleteMediaType(AM_MEDIA_TYPE* pmt);
// Deep copy into the target; the target's old content is not freed.
HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource);
// A task-allocated deep copy, or NULL without memory.
AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* pSrc);
// Audio type for a WAVEFORMATEX (PCM or another tag), with the format block copied.
HRESULT WINAPI CreateAudioMediaType(const WAVEFORMATEX* pwfx, AM_MEDIA_TYPE* pmt, BOOL bSetFormat);
