#pragma once
// A stand-in for "lame_enc.dll" that records the calls made to it and answers as a test
// tells it to. Tests reach its controls with GetProcAddress on the loaded library.

#include <windows.h>

#include "LameEncoderApi.h"

struct FakeLameBehaviour {
    BE_ERR initError = 0;
    DWORD samplesPerChunk = 2304;
    DWORD outputBufferSize = 16384;
    // beEncodeChunk fails with encodeError at this call (counted from 1); 0: never.
    int failingEncodeCall = 0;
    BE_ERR encodeError = 0;
    BE_ERR deinitError = 0;
    // Bytes produced by each beEncodeChunk, filled with 'E', and by beDeinitStream, with 'T'.
    DWORD bytesPerChunk = 100;
    DWORD tailBytes = 4;
};

struct FakeLameCall {
    char name[32];
    HBE_STREAM stream;
    DWORD sampleValues;
    char fileName[MAX_PATH];
    // For the tag calls: the file's size then, and whether it could be opened exclusively
    // (so no one else still had it open).
    LONGLONG fileSize;
    BOOL fileClosed;
};

const HBE_STREAM kFakeLameStream = reinterpret_cast<HBE_STREAM>(0x5EED);

typedef void (*FAKELAME_RESET)(const FakeLameBehaviour* behaviour);
typedef int (*FAKELAME_CALLCOUNT)();
typedef BOOL (*FAKELAME_GETCALL)(int index, FakeLameCall* call);
typedef BOOL (*FAKELAME_LASTCONFIG)(BE_CONFIG* config);
