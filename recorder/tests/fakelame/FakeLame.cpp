// Built as lame_enc.dll in test folders of its own. FAKE_LAME_WITHOUT_VERSION leaves out
// beVersion (a required entry point); beWriteInfoTag is exported only with
// FAKE_LAME_WITH_INFO_TAG, so otherwise the tag goes through beWriteVBRHeader.

#include <cstring>
#include <vector>

#include "FakeLameControl.h"

// C linkage keeps C++ name mangling off the exports, so they can be looked up by their plain
// names.
#define FAKE_EXPORT extern "C" __declspec(dllexport)

namespace {

// Shared by all calls into this DLL and kept until FakeLame_Reset, so calls from an earlier test
// stay in the list without a reset.
FakeLameBehaviour g_behaviour;
std::vector<FakeLameCall> g_calls;
BE_CONFIG g_lastConfig;
bool g_haveConfig = false;
int g_encodeCalls = 0;

// The reference points into g_calls and is valid only until the next Record, which may move the
// elements. Callers fill in further fields at once.
FakeLameCall& Record(const char* name, HBE_STREAM stream = nullptr)
{
    FakeLameCall call = {};
    // The entry is zeroed and one byte is held back, so a cut-off name still ends in a null
    // character.
    strncpy(call.name, name, sizeof(call.name) - 1);
    call.stream = stream;
    g_calls.push_back(call);
    return g_calls.back();
}

void Produce(BYTE* output, DWORD* outputBytes, DWORD count, BYTE fill)
{
    if (output)
        memset(output, fill, count);
    if (outputBytes)
        *outputBytes = count;
}

void InspectFile(FakeLameCall& call, LPCSTR fileName)
{
    // A null name becomes an empty one, which then fails to open.
    strncpy(call.fileName, fileName ? fileName : "", sizeof(call.fileName) - 1);
    // Opened with no sharing, so this fails while another handle to the file is open. Success
    // therefore shows that the caller had closed it; a missing file also counts as not closed.
    HANDLE file = CreateFileA(call.fileName, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    call.fileClosed = file != INVALID_HANDLE_VALUE;
    // Stays -1 when the file cannot be opened or measured, which keeps it apart from an empty
    // file's 0.
    call.fileSize = -1;
    if (file == INVALID_HANDLE_VALUE)
        return;
    LARGE_INTEGER size;
    if (GetFileSizeEx(file, &size))
        call.fileSize = size.QuadPart;
    CloseHandle(file);
}

} // namespace

FAKE_EXPORT void FakeLame_Reset(const FakeLameBehaviour* behaviour)
{
    // Null restores the default behaviour. The old configuration is not wiped, only hidden by
    // clearing g_haveConfig.
    g_behaviour = behaviour ? *behaviour : FakeLameBehaviour();
    g_calls.clear();
    g_haveConfig = false;
    g_encodeCalls = 0;
}

FAKE_EXPORT int FakeLame_CallCount()
{
    return static_cast<int>(g_calls.size());
}

FAKE_EXPORT BOOL FakeLame_GetCall(int index, FakeLameCall* call)
{
    // Indexes run from 0 in the order the calls were made.
    if (index < 0 || index >= static_cast<int>(g_calls.size()) || !call)
        return FALSE;
    *call = g_calls[static_cast<size_t>(index)];
    return TRUE;
}

FAKE_EXPORT BOOL FakeLame_LastConfig(BE_CONFIG* config)
{
    if (!g_haveConfig || !config)
        return FALSE;
    *config = g_lastConfig;
    return TRUE;
}

FAKE_EXPORT BE_ERR beInitStream(BE_CONFIG* config, DWORD* samplesPerChunk, DWORD* outputBufferSize,
                                HBE_STREAM* stream)
{
    Record("beInitStream");
    // Copied before the error check, so the configuration can be read even after a refused start.
    // On an error the three outputs are not written.
    memcpy(&g_lastConfig, config, sizeof(g_lastConfig));
    g_haveConfig = true;
    if (g_behaviour.initError)
        return g_behaviour.initError;
    *samplesPerChunk = g_behaviour.samplesPerChunk;
    *outputBufferSize = g_behaviour.outputBufferSize;
    *stream = kFakeLameStream;
    return 0;
}

FAKE_EXPORT BE_ERR beEncodeChunk(HBE_STREAM stream, DWORD sampleValues, SHORT*, BYTE* output, DWORD* outputBytes)
{
    Record("beEncodeChunk", stream).sampleValues = sampleValues;
    // Counts from 1 after a reset: with failingEncodeCall 3, two chunks succeed and the third
    // returns encodeError. A value of 0 never matches. The failing call is recorded too, but
    // produces no output.
    if (++g_encodeCalls == g_behaviour.failingEncodeCall)
        return g_behaviour.encodeError;
    Produce(output, outputBytes, g_behaviour.bytesPerChunk, 'E');
    return 0;
}

FAKE_EXPORT BE_ERR beDeinitStream(HBE_STREAM stream, BYTE* output, DWORD* outputBytes)
{
    Record("beDeinitStream", stream);
    if (g_behaviour.deinitError)
        return g_behaviour.deinitError;
    // The fill differs from the 'E' of encoded chunks, so the tail can be recognised in the
    // written data.
    Produce(output, outputBytes, g_behaviour.tailBytes, 'T');
    return 0;
}

FAKE_EXPORT BE_ERR beCloseStream(HBE_STREAM stream)
{
    Record("beCloseStream", stream);
    return 0;
}

#ifndef FAKE_LAME_WITHOUT_VERSION
FAKE_EXPORT VOID beVersion(BE_VERSION*)
{
    Record("beVersion");
}
#endif

FAKE_EXPORT BE_ERR beWriteVBRHeader(LPCSTR fileName)
{
    // This entry point receives no stream, so the recorded one stays null, unlike in
    // beWriteInfoTag.
    InspectFile(Record("beWriteVBRHeader"), fileName);
    return 0;
}

#ifdef FAKE_LAME_WITH_INFO_TAG
FAKE_EXPORT BE_ERR beWriteInfoTag(HBE_STREAM stream, LPCSTR fileName)
{
    // The file is inspected during the call itself, so the record shows its size and whether it
    // was closed at that moment.
    InspectFile(Record("beWriteInfoTag", stream), fileName);
    return 0;
}
#endif
