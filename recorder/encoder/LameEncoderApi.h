#pragma once
// The parts of LAME's DLL interface ("lame_enc.dll") that the recorder calls. The DLL is
// loaded at run time, so only the types and entry-point signatures are declared here; their
// layout must match the DLL's byte for byte.

#include <windows.h>

// Error code of every entry point; 0 is success.
typedef unsigned long BE_ERR;
// The DLL's stream handle: pointer-sized, the encoder's own state.
typedef void* HBE_STREAM;

const DWORD BE_CONFIG_LAME = 256;
const LONG BE_MP3_MODE_JSTEREO = 1;
const LONG BE_MP3_MODE_MONO = 3;
const DWORD MPEG1 = 1;
// Quality preset that leaves LAME's own settings alone. (Preset 4, "r3mix", switches the
// encoder to variable bit rate whatever the record says.)
const LONG LQP_NORMAL_QUALITY = 0;

#pragma pack(push, 1)

// The "LHV1" form of the configuration record. Its reserved tail pads the record so that
// the whole BE_CONFIG is 331 bytes, the size the DLL checks.
struct BE_CONFIG_LHV1 {
    DWORD dwStructVersion;
    DWORD dwStructSize;

    DWORD dwSampleRate;
    DWORD dwReSampleRate;
    LONG nMode;
    DWORD dwBitrate;
    DWORD dwMaxBitrate;
    LONG nPreset;
    DWORD dwMpegVersion;
    DWORD dwPsyModel;
    DWORD dwEmphasis;

    BOOL bPrivate;
    BOOL bCRC;
    BOOL bCopyright;
    BOOL bOriginal;

    BOOL bWriteVBRHeader;
    BOOL bEnableVBR;
    INT nVBRQuality;
    DWORD dwVbrAbr_bps;
    INT nVbrMethod;
    BOOL bNoRes;

    BOOL bStrictIso;
    WORD nQuality;

    BYTE btReserved[255 - 4 * sizeof(DWORD) - sizeof(WORD)];
};

struct BE_CONFIG {
    DWORD dwConfig;
    union {
        BE_CONFIG_LHV1 LHV1;
    } format;
};

#pragma pack(pop)

static_assert(sizeof(BE_CONFIG) == 331, "BE_CONFIG must match the DLL's packed 331-byte record");

// beVersion fills a record the recorder never reads; it only has to exist.
struct BE_VERSION;

typedef BE_ERR (*BEINITSTREAM)(BE_CONFIG* config, DWORD* samplesPerChunk, DWORD* outputBufferSize,
                               HBE_STREAM* stream);
typedef BE_ERR (*BEENCODECHUNK)(HBE_STREAM stream, DWORD sampleValues, SHORT* pcm, BYTE* output,
                                DWORD* outputBytes);
typedef BE_ERR (*BEDEINITSTREAM)(HBE_STREAM stream, BYTE* output, DWORD* outputBytes);
typedef BE_ERR (*BECLOSESTREAM)(HBE_STREAM stream);
typedef VOID (*BEVERSION)(BE_VERSION* version);
typedef BE_ERR (*BEWRITEVBRHEADER)(LPCSTR fileName);
typedef BE_ERR (*BEWRITEINFOTAG)(HBE_STREAM stream, LPCSTR fileName);
