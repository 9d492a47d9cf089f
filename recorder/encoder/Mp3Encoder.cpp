#include "Mp3Encoder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "AnsiPath.h"

namespace {

FILE* CreateOutputFile(const wchar_t* path)
{
    const std::string ansiPath = ToAnsiPath(path);
    return ansiPath.empty() ? nullptr : fopen(ansiPath.c_str(), "wb");
}

// Whether the file at path can be created or emptied, found out without changing it: an
// existing file is opened for update, a missing one is created and deleted again.
bool CanCreateOutputFile(const wchar_t* path)
{
    const std::string ansiPath = ToAnsiPath(path);
    if (ansiPath.empty())
        return false;
    if (GetFileAttributesA(ansiPath.c_str()) != INVALID_FILE_ATTRIBUTES) {
        FILE* file = fopen(ansiPath.c_str(), "r+b");
        if (!file)
            return false;
        fclose(file);
        return true;
    }
    FILE* file = fopen(ansiPath.c_str(), "wb");
    if (!file)
        return false;
    fclose(file);
    DeleteFileA(ansiPath.c_str());
    return true;
}

CString CreateFileError(const wchar_t* path)
{
    CString text;
    text.Format(L"Error creating file %s", path ? path : L"");
    return text;
}

template <typename Function>
Function Lookup(HMODULE module, const char* name)
{
    // Through the generic function type, which the compiler accepts as a cast to any other.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

void ShowError(const wchar_t* text)
{
    AfxMessageBox(text, MB_OK, 0);
}

void ShowErrorCode(const wchar_t* format, BE_ERR code)
{
    CString text;
    text.Format(format, code);
    ShowError(text);
}

} // namespace

CMp3Encoder::CMp3Encoder()
    : m_InputFormat(),
      m_loadError(nullptr),
      m_hLame(nullptr),
      m_beInitStream(nullptr),
      m_beEncodeChunk(nullptr),
      m_beDeinitStream(nullptr),
      m_beCloseStream(nullptr),
      m_beVersion(nullptr),
      m_beWriteVBRHeader(nullptr),
      m_beWriteInfoTag(nullptr),
      m_pOutputBuffer(nullptr),
      m_pOutputFile(nullptr),
      m_hStream(nullptr),
      m_dwSamplesPerChunk(0),
      m_bSoundReceived(false)
{
    LoadLame();
}

CMp3Encoder::~CMp3Encoder()
{
    CloseOutputFile();
    FreeOutputBuffer();
    if (m_hLame)
        FreeLibrary(m_hLame);
    m_hLame = nullptr;
    m_beInitStream = nullptr;
    m_beEncodeChunk = nullptr;
    m_beDeinitStream = nullptr;
    m_beCloseStream = nullptr;
    m_beVersion = nullptr;
    m_beWriteVBRHeader = nullptr;
    m_beWriteInfoTag = nullptr;
}

BOOL CMp3Encoder::LoadLame()
{
    if (m_hLame)
        return TRUE;
    m_hLame = LoadLibraryW(L"lame_enc.dll");
    if (!m_hLame) {
        m_loadError = L"Error loading lame_enc.DLL";
        ShowError(m_loadError);
        return FALSE;
    }
    m_beInitStream = Lookup<BEINITSTREAM>(m_hLame, "beInitStream");
    m_beEncodeChunk = Lookup<BEENCODECHUNK>(m_hLame, "beEncodeChunk");
    m_beDeinitStream = Lookup<BEDEINITSTREAM>(m_hLame, "beDeinitStream");
    m_beCloseStream = Lookup<BECLOSESTREAM>(m_hLame, "beCloseStream");
    m_beVersion = Lookup<BEVERSION>(m_hLame, "beVersion");
    m_beWriteVBRHeader = Lookup<BEWRITEVBRHEADER>(m_hLame, "beWriteVBRHeader");
    m_beWriteInfoTag = Lookup<BEWRITEINFOTAG>(m_hLame, "beWriteInfoTag");
    if (!HasRequiredEntryPoints()) {
        m_loadError = L"Unable to get LAME interfaces";
        ShowError(m_loadError);
        return FALSE;
    }
    return TRUE;
}

BOOL CMp3Encoder::HasRequiredEntryPoints() const
{
    return m_beInitStream && m_beEncodeChunk && m_beDeinitStream && m_beCloseStream && m_beVersion &&
           m_beWriteVBRHeader;
}

void CMp3Encoder::FillConfig(BE_CONFIG& config, const WAVEFORMATEX& format) const
{
    memset(&config, 0, sizeof(config));
    config.dwConfig = BE_CONFIG_LAME;
    BE_CONFIG_LHV1& lame = config.format.LHV1;
    lame.dwStructVersion = 1;
    lame.dwStructSize = sizeof(BE_CONFIG);
    lame.dwSampleRate = format.nSamplesPerSec;
    lame.dwReSampleRate = 0;
    lame.nMode = format.nChannels == 1 ? BE_MP3_MODE_MONO : BE_MP3_MODE_JSTEREO;
    lame.dwBitrate = 128;
    // Not preset 4 ("r3mix"): LAME applies presets after reading bEnableVBR, and that one
    // turns variable bit rate on, which would break the constant 128 kbit/s stream.
    lame.nPreset = LQP_NORMAL_QUALITY;
    lame.dwMpegVersion = MPEG1;
    lame.bCRC = FALSE;
    lame.bOriginal = TRUE;
    lame.bWriteVBRHeader = TRUE;
    lame.bEnableVBR = FALSE;
    lame.bNoRes = TRUE;
}

BOOL CMp3Encoder::Open(const wchar_t* path, WAVEFORMATEX format)
{
    if (!m_hLame || !HasRequiredEntryPoints())
        return FALSE;

    // A stream still open from before would be left to LAME for good once its handle is
    // replaced.
    if (m_hStream)
        CloseStream();
    CloseOutputFile();
    FreeOutputBuffer();
    m_bSoundReceived = false;
    m_strFileName.Empty();

    BE_CONFIG config;
    FillConfig(config, format);
    DWORD samplesPerChunk = 0;
    DWORD outputBufferSize = 0;
    HBE_STREAM stream = nullptr;
    const BE_ERR result = m_beInitStream(&config, &samplesPerChunk, &outputBufferSize, &stream);
    if (result != 0) {
        ShowErrorCode(L"Error opening encoding stream (%lu)", result);
        return FALSE;
    }
    m_hStream = stream;
    m_dwSamplesPerChunk = samplesPerChunk;

    m_pOutputBuffer = new (std::nothrow) BYTE[outputBufferSize ? outputBufferSize : 1];
    if (!m_pOutputBuffer) {
        CloseStream();
        ShowError(L"Out of memory");
        return FALSE;
    }
    if (!CanCreateOutputFile(path)) {
        CloseStream();
        FreeOutputBuffer();
        ShowError(CreateFileError(path));
        return FALSE;
    }
    // The file is created, or emptied, by the first sound that comes: a take that captured
    // nothing leaves it as it was.
    m_strFileName = path;
    return TRUE;
}

BOOL CMp3Encoder::EncodeBuffer(const WAVEHDR* block)
{
    m_strError.Empty();
    const DWORD chunk = (m_InputFormat.wBitsPerSample / 8u) * m_dwSamplesPerChunk;
    // A chunk of zero bytes (no stream, or no input format stored) would never use the block up.
    // Without an open stream the block is dropped: nothing failed here.
    if (!block || !block->lpData || chunk == 0 || !m_hStream || !m_pOutputBuffer || block->dwBytesRecorded < 2)
        return TRUE;
    if (!m_pOutputFile && !CreateOutputFileForSound())
        return FALSE;

    const BYTE* pcm = reinterpret_cast<const BYTE*>(block->lpData);
    DWORD remaining = block->dwBytesRecorded;
    DWORD offset = 0;
    while (remaining > 0) {
        const DWORD count = std::min(remaining, chunk);
        DWORD mp3Bytes = 0;
        if (!EncodeChunk(pcm + offset, static_cast<int>(count), &mp3Bytes))
            return FALSE;
        remaining -= count;
        offset += count;
    }
    return TRUE;
}

BOOL CMp3Encoder::CreateOutputFileForSound()
{
    m_pOutputFile = CreateOutputFile(m_strFileName);
    if (!m_pOutputFile) {
        // The file could be made when the stream was opened; whatever took that away ends
        // the recording, as a failed write does.
        CloseStream();
        FreeOutputBuffer();
        m_strError = CreateFileError(m_strFileName);
        return FALSE;
    }
    m_bSoundReceived = true;
    return TRUE;
}

BOOL CMp3Encoder::EncodeChunk(const BYTE* pcm, int byteCount, DWORD* mp3Bytes)
{
    if (!mp3Bytes || !m_hStream || !m_pOutputFile || !m_pOutputBuffer || !pcm || byteCount < 0)
        return FALSE;

    *mp3Bytes = 0;
    // LAME's interface takes a non-const pointer but only reads the samples.
    SHORT* samples = reinterpret_cast<SHORT*>(const_cast<BYTE*>(pcm));
    const BE_ERR result = m_beEncodeChunk(m_hStream, static_cast<DWORD>(byteCount / 2), samples,
                                          m_pOutputBuffer, mp3Bytes);
    if (result != 0) {
        CloseStream();
        m_strError.Format(L"m_ForMp3_Proc_hEncodeChunk() failed (%lu)", result);
        return FALSE;
    }
    if (!WriteOutput(*mp3Bytes)) {
        // Every later chunk would fail the same way: the file ends here, closed, untagged.
        CloseStream();
        FreeOutputBuffer();
        CloseOutputFile();
        m_strError = L"Output file write error";
        return FALSE;
    }
    return TRUE;
}

void CMp3Encoder::Finish()
{
    if (!m_pOutputFile) {
        // No sound came: the file was never touched, and the stream has nothing to flush.
        if (m_hStream)
            CloseStream();
        FreeOutputBuffer();
        return;
    }

    if (!m_hStream) {
        // An encoder error closed the stream: what reached the file stays, but there is no
        // tail to flush and no tag to write.
        FreeOutputBuffer();
        CloseOutputFile();
        return;
    }

    DWORD tailBytes = 0;
    const BE_ERR result = m_beDeinitStream(m_hStream, m_pOutputBuffer, &tailBytes);
    if (result != 0) {
        // The file lacks its end and gets no tag, as after a failed tail write; it is closed
        // now rather than held open until a later Finish.
        CloseStream();
        FreeOutputBuffer();
        CloseOutputFile();
        ShowErrorCode(L"beExitStream failed (%lu)\n录音文件已关闭,最后一段录音没有写入。", result);
        return;
    }
    // The file stream still buffers the last bytes; a failure to push them out would otherwise
    // go unseen in fclose, and a cut-off file would be tagged as complete.
    if (!WriteOutput(tailBytes) || fflush(m_pOutputFile) != 0) {
        // A cut-off file gets no tag that calls it complete; trying the tail again would
        // flush a stream that was flushed already.
        CloseStream();
        FreeOutputBuffer();
        CloseOutputFile();
        ShowError(L"Output file write error");
        return;
    }

    // LAME writes the tag by reopening the file, so the file must be complete and closed first.
    const HBE_STREAM stream = CloseStream();
    FreeOutputBuffer();
    CloseOutputFile();
    WriteInfoTag(stream);
}

CString CMp3Encoder::TakeError()
{
    const CString error = m_strError;
    m_strError.Empty();
    return error;
}

HBE_STREAM CMp3Encoder::CloseStream()
{
    const HBE_STREAM stream = m_hStream;
    m_beCloseStream(stream);
    m_hStream = nullptr;
    return stream;
}

BOOL CMp3Encoder::WriteOutput(DWORD byteCount)
{
    if (byteCount == 0)
        return TRUE;
    return fwrite(m_pOutputBuffer, 1, byteCount, m_pOutputFile) == byteCount;
}

void CMp3Encoder::WriteInfoTag(HBE_STREAM stream)
{
    const std::string fileName = ToAnsiPath(m_strFileName);
    if (m_beWriteInfoTag)
        m_beWriteInfoTag(stream, fileName.c_str());
    else
        m_beWriteVBRHeader(fileName.c_str());
}

void CMp3Encoder::CloseOutputFile()
{
    if (m_pOutputFile)
        fclose(m_pOutputFile);
    m_pOutputFile = nullptr;
}

void CMp3Encoder::FreeOutputBuffer()
{
    delete[] m_pOutputBuffer;
    m_pOutputBuffer = nullptr;
}
