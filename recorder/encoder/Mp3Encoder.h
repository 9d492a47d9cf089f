#pragma once
// MP3 encoding of the recorder's PCM through LAME's DLL interface. "lame_enc.dll" is loaded by
// name when the wrapper is constructed, so a missing encoder is reported at start-up.
// No lock inside: Open, Finish and destruction run on the UI thread, EncodeBuffer on the
// encoder pump, and the main window never runs them at the same time.

#include <cstdio>

#include <windows.h>
#include <mmsystem.h>

#include "afxwin.h"
#include "LameEncoderApi.h"

class CMp3Encoder {
public:
    CMp3Encoder();
    ~CMp3Encoder();
    CMp3Encoder(const CMp3Encoder&) = delete;
    CMp3Encoder& operator=(const CMp3Encoder&) = delete;

    // Loads the library and its entry points once; reports a failure in a message box.
    BOOL LoadLame();
    // Starts a stream for PCM of the given format and creates (or empties) the file at path.
    BOOL Open(const wchar_t* path, WAVEFORMATEX format);
    // Encodes block->dwBytesRecorded bytes at block->lpData, chunk by chunk. Always TRUE:
    // failures have been reported by the chunk that met them.
    BOOL EncodeBuffer(const WAVEHDR* block);
    // Encodes one chunk and appends the MP3 bytes produced to the file.
    BOOL EncodeChunk(const BYTE* pcm, int byteCount, DWORD* mp3Bytes);
    // Flushes the encoder, writes the tail, closes stream and file, then has the library
    // write the info tag into the closed file. Does nothing when no file is open.
    void Finish();

    // The PCM format fed in; the main window stores the format it opened the stream with.
    // Only wBitsPerSample is used, to size the chunks.
    WAVEFORMATEX m_InputFormat;

private:
    BOOL HasRequiredEntryPoints() const;
    void FillConfig(BE_CONFIG& config, const WAVEFORMATEX& format) const;
    // Closes the open stream, which counts as closed from then on; returns its handle, which
    // the info tag call still takes.
    HBE_STREAM CloseStream();
    BOOL WriteOutput(DWORD byteCount);
    void CloseOutputFile();
    void FreeOutputBuffer();
    void WriteInfoTag(HBE_STREAM stream);

    HMODULE m_hLame;
    BEINITSTREAM m_beInitStream;
    BEENCODECHUNK m_beEncodeChunk;
    BEDEINITSTREAM m_beDeinitStream;
    BECLOSESTREAM m_beCloseStream;
    BEVERSION m_beVersion;
    BEWRITEVBRHEADER m_beWriteVBRHeader;
    BEWRITEINFOTAG m_beWriteInfoTag;
    BYTE* m_pOutputBuffer;
    FILE* m_pOutputFile;
    CString m_strFileName;
    // Null while no stream is open (LAME never hands out a null handle).
    HBE_STREAM m_hStream;
    DWORD m_dwSamplesPerChunk;
};
