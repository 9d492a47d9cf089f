#pragma once
// MP3 encoding of the recorder's PCM through LAME's DLL interface. "lame_enc.dll" is loaded by
// name when the wrapper is constructed, so a missing encoder is reported at start-up.
// No lock inside: Open, Finish and destruction run on the UI thread, EncodeBuffer on the
// encoder pump, and the main window never runs them at the same time. So the boxes of Open
// and Finish appear on the UI thread; EncodeBuffer shows none (a box would hold the pump) and
// leaves its error for the caller to show.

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
    // Starts a stream for PCM of the given format into the file at path, after making sure
    // that the file can be created; a stream left open from before is closed first. The file
    // itself is created, or emptied, only by the first block of sound (EncodeBuffer).
    BOOL Open(const wchar_t* path, WAVEFORMATEX format);
    // Encodes block->dwBytesRecorded bytes at block->lpData, chunk by chunk, creating the file
    // first when this is the stream's first sound. FALSE when the file could not be created or
    // a chunk failed; TakeError then gives the message for the user. Without an open stream
    // the block is dropped, and the result is TRUE.
    BOOL EncodeBuffer(const WAVEHDR* block);
    // Whether any sound reached the file of the stream opened last: false while the file at
    // its path is as it was before Open.
    bool SoundReceived() const { return m_bSoundReceived; }
    // Encodes one chunk and appends the MP3 bytes produced to the file. An encoder error
    // closes the stream; a failed write closes the stream and the file.
    BOOL EncodeChunk(const BYTE* pcm, int byteCount, DWORD* mp3Bytes);
    // The message of the last failed EncodeBuffer, empty when it has none; cleared by the call.
    CString TakeError();
    // Why the wrapper cannot encode at all (the library or an entry point is missing), as
    // the box at load time said it; null while it is usable.
    const wchar_t* LoadError() const { return m_loadError; }
    // Flushes the encoder, writes the tail, closes stream and file, then has the library
    // write the info tag into the closed file. Without sound the stream is closed and no file
    // is made. Does nothing when no stream is open. A flush that fails, or a tail that cannot
    // be written, closes the file untagged.
    void Finish();

    // The PCM format fed in; the main window stores the format it opened the stream with.
    // Only wBitsPerSample is used, to size the chunks.
    WAVEFORMATEX m_InputFormat;

private:
    BOOL HasRequiredEntryPoints() const;
    BOOL CreateOutputFileForSound();
    void FillConfig(BE_CONFIG& config, const WAVEFORMATEX& format) const;
    // Closes the open stream, which counts as closed from then on; returns its handle, which
    // the info tag call still takes.
    HBE_STREAM CloseStream();
    BOOL WriteOutput(DWORD byteCount);
    void CloseOutputFile();
    void FreeOutputBuffer();
    void WriteInfoTag(HBE_STREAM stream);

    const wchar_t* m_loadError;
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
    CString m_strError;
    bool m_bSoundReceived;
};
