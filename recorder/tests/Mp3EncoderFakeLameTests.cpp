// CMp3Encoder against a recording stand-in for lame_enc.dll (fakelame/). Built twice: beside a
// stand-in that exports beWriteInfoTag (FAKE_LAME_WITH_INFO_TAG) and beside one that lacks it,
// so the tag goes through beWriteVBRHeader.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeLameControl.h"
#include "MessageBoxRecorder.h"
#include "Mp3Encoder.h"
#include "PcmBytes.h"
#include "PcmTone.h"
#include "TempFolder.h"

namespace {

#ifdef FAKE_LAME_WITH_INFO_TAG
// The info tag call, and the stream it is given along with the file name.
const char* const kTagCall = "beWriteInfoTag";
const HBE_STREAM kTagStream = kFakeLameStream;
#else
const char* const kTagCall = "beWriteVBRHeader";
const HBE_STREAM kTagStream = nullptr;
#endif

std::string Ansi(const std::wstring& text)
{
    const int length = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &result[0], length, nullptr, nullptr);
    result.resize(static_cast<size_t>(length - 1));
    return result;
}

std::string Repeat(char c, size_t count)
{
    return std::string(count, c);
}

// True when no one else has the file open.
bool IsClosed(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

template <typename Function>
Function Control(HMODULE module, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

class Mp3EncoderWithFakeLame : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Held by the test too, so the stand-in's record outlives each encoder.
        m_lame = LoadLibraryW(L"lame_enc.dll");
        ASSERT_NE(m_lame, nullptr);
        m_reset = Control<FAKELAME_RESET>(m_lame, "FakeLame_Reset");
        m_callCount = Control<FAKELAME_CALLCOUNT>(m_lame, "FakeLame_CallCount");
        m_getCall = Control<FAKELAME_GETCALL>(m_lame, "FakeLame_GetCall");
        m_lastConfig = Control<FAKELAME_LASTCONFIG>(m_lame, "FakeLame_LastConfig");
        ASSERT_TRUE(m_reset && m_callCount && m_getCall && m_lastConfig);
        Behave(FakeLameBehaviour());
    }
    void TearDown() override
    {
        if (m_lame)
            FreeLibrary(m_lame);
    }

    void Behave(const FakeLameBehaviour& behaviour) { m_reset(&behaviour); }

    std::vector<FakeLameCall> Calls() const
    {
        std::vector<FakeLameCall> calls(static_cast<size_t>(m_callCount()));
        for (size_t i = 0; i < calls.size(); ++i)
            m_getCall(static_cast<int>(i), &calls[i]);
        return calls;
    }
    std::vector<std::string> CallNames() const
    {
        std::vector<std::string> names;
        for (const FakeLameCall& call : Calls())
            names.push_back(call.name);
        return names;
    }
    std::vector<DWORD> EncodedValueCounts() const
    {
        std::vector<DWORD> counts;
        for (const FakeLameCall& call : Calls())
            if (std::string(call.name) == "beEncodeChunk")
                counts.push_back(call.sampleValues);
        return counts;
    }

    // Opens a stereo stream on path and stores the format, as the main window does.
    void OpenStereo(CMp3Encoder& encoder, const std::wstring& path)
    {
        ASSERT_TRUE(encoder.Open(path.c_str(), PcmFormat(44100, 16, 2)));
        encoder.m_InputFormat = PcmFormat(44100, 16, 2);
    }

    static BOOL Encode(CMp3Encoder& encoder, DWORD bytes)
    {
        const std::vector<BYTE> pcm(bytes, 0x11);
        const WAVEHDR block = Block(pcm.data(), bytes);
        return encoder.EncodeBuffer(&block);
    }
    static void Feed(CMp3Encoder& encoder, DWORD bytes) { EXPECT_TRUE(Encode(encoder, bytes)); }

    HMODULE m_lame = nullptr;
    FAKELAME_RESET m_reset = nullptr;
    FAKELAME_CALLCOUNT m_callCount = nullptr;
    FAKELAME_GETCALL m_getCall = nullptr;
    FAKELAME_LASTCONFIG m_lastConfig = nullptr;
    MessageBoxRecorder m_boxes;
    TempFolder m_folder;
};

// The configuration record as LAME's DLL reads it: the values the recorder sets, at their
// byte offsets in the packed 331-byte record; every other byte zero.
std::vector<BYTE> ExpectedConfig(DWORD sampleRate, DWORD mode)
{
    std::vector<BYTE> image(331, 0);
    const struct {
        size_t offset;
        DWORD value;
    } fields[] = {
        {0, 256},          // dwConfig: BE_CONFIG_LAME
        {4, 1},            // dwStructVersion
        {8, 331},          // dwStructSize
        {12, sampleRate},  // dwSampleRate
        {20, mode},        // nMode
        {24, 128},         // dwBitrate
        {32, 0},           // nPreset: normal quality (LAME's preset 4 would turn VBR on)
        {36, 1},           // dwMpegVersion: MPEG-1
        {60, 1},           // bOriginal
        {64, 1},           // bWriteVBRHeader
        {84, 1},           // bNoRes
    };
    for (const auto& field : fields)
        memcpy(&image[field.offset], &field.value, sizeof(field.value));
    return image;
}

TEST_F(Mp3EncoderWithFakeLame, ConfiguresLameFromTheFormat)
{
    const struct {
        WORD channels;
        DWORD sampleRate;
        DWORD mode;
    } cases[] = {
        {2, 44100, 1},  // joint stereo
        {1, 44100, 3},  // mono
        {1, 22050, 3},  // the rate is passed on, not resampled
    };
    CMp3Encoder encoder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        ASSERT_TRUE(encoder.Open((m_folder / L"config.mp3").c_str(), PcmFormat(c.sampleRate, 16, c.channels)));
        BE_CONFIG config;
        ASSERT_TRUE(m_lastConfig(&config));
        const BYTE* raw = reinterpret_cast<const BYTE*>(&config);
        EXPECT_EQ(std::vector<BYTE>(raw, raw + sizeof(config)), ExpectedConfig(c.sampleRate, c.mode));
    }
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(Mp3EncoderWithFakeLame, CutsEachBlockIntoChunksOfTheEncodersSize)
{
    // The stand-in asks for 2304 sample values a call: chunks of 4608 bytes.
    const struct {
        DWORD blockBytes;
        std::vector<DWORD> valuesPerCall;
    } cases[] = {
        {4096, {2048}},
        {4608, {2304}},
        {10000, {2304, 2304, 392}},
        {9216, {2304, 2304}},
        {4097, {2048}},  // an odd last byte is not encoded
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blockBytes);
        Behave(FakeLameBehaviour());
        const std::wstring path = (m_folder / L"chunks.mp3");
        {
            CMp3Encoder encoder;
            OpenStereo(encoder, path);
            Feed(encoder, c.blockBytes);
            EXPECT_EQ(EncodedValueCounts(), c.valuesPerCall);
            encoder.Finish();
        }
        EXPECT_EQ(TempFolder::Contents(path), Repeat('E', 100 * c.valuesPerCall.size()) + "TTTT");
    }
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(Mp3EncoderWithFakeLame, FinishWritesTheTailClosesThenTagsTheClosedFile)
{
    const std::wstring path = (m_folder / L"take.mp3");
    CMp3Encoder encoder;
    OpenStereo(encoder, path);
    Feed(encoder, 4096);
    encoder.Finish();

    const std::vector<FakeLameCall> calls = Calls();
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"beInitStream", "beEncodeChunk", "beDeinitStream",
                                                      "beCloseStream", kTagCall}));
    ASSERT_EQ(calls.size(), 5u);
    for (size_t i = 1; i <= 3; ++i)
        EXPECT_EQ(calls[i].stream, kFakeLameStream) << calls[i].name;
    const FakeLameCall& tag = calls[4];
    EXPECT_EQ(tag.stream, kTagStream);
    EXPECT_EQ(std::string(tag.fileName), Ansi(path));
    EXPECT_TRUE(tag.fileClosed);
    EXPECT_EQ(tag.fileSize, 104);
    EXPECT_EQ(TempFolder::Contents(path), Repeat('E', 100) + "TTTT");

    // A second Finish (the window closing after Stop) finds no file open.
    encoder.Finish();
    Feed(encoder, 4096);
    EXPECT_EQ(Calls().size(), 5u);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(Mp3EncoderWithFakeLame, AnEncoderErrorClosesTheStreamAndKeepsWhatWasWritten)
{
    FakeLameBehaviour behaviour;
    behaviour.failingEncodeCall = 2;
    behaviour.encodeError = 7;
    Behave(behaviour);
    const std::wstring path = (m_folder / L"broken.mp3");
    CMp3Encoder encoder;
    OpenStereo(encoder, path);

    // The error is the caller's to show: a box here would hold the encoder pump.
    EXPECT_FALSE(Encode(encoder, 10000));
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"beInitStream", "beEncodeChunk", "beEncodeChunk",
                                                      "beCloseStream"}));
    EXPECT_EQ(encoder.TakeError(), L"m_ForMp3_Proc_hEncodeChunk() failed (7)");
    EXPECT_EQ(encoder.TakeError(), L"");

    // Later blocks are dropped; Finish only closes the file: no tail, no tag.
    Feed(encoder, 4096);
    EXPECT_EQ(encoder.TakeError(), L"");
    encoder.Finish();
    encoder.Finish();
    EXPECT_EQ(Calls().size(), 4u);
    EXPECT_TRUE(IsClosed(path));
    EXPECT_EQ(TempFolder::Contents(path), Repeat('E', 100));
    EXPECT_TRUE(m_boxes.Texts().empty());

    // The next recording starts afresh.
    Behave(FakeLameBehaviour());
    OpenStereo(encoder, (m_folder / L"next.mp3"));
    Feed(encoder, 4096);
    encoder.Finish();
    EXPECT_EQ(TempFolder::Contents((m_folder / L"next.mp3")), Repeat('E', 100) + "TTTT");
}

// A flush that fails closes the file at once, untagged, as a failed tail write does, and the
// box says so: the file is not left open for the next Finish.
TEST_F(Mp3EncoderWithFakeLame, AFailedFlushClosesTheFileUntaggedAndSaysSo)
{
    FakeLameBehaviour behaviour;
    behaviour.deinitError = 9;
    Behave(behaviour);
    const std::wstring path = (m_folder / L"unflushed.mp3");
    CMp3Encoder encoder;
    OpenStereo(encoder, path);
    Feed(encoder, 4096);

    encoder.Finish();
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"beInitStream", "beEncodeChunk", "beDeinitStream",
                                                      "beCloseStream"}));
    EXPECT_EQ(m_boxes.Texts(),
              std::vector<std::wstring>{L"beExitStream failed (9)\n录音文件已关闭,最后一段录音没有写入。"});
    EXPECT_TRUE(IsClosed(path));
    EXPECT_EQ(TempFolder::Contents(path), Repeat('E', 100));

    encoder.Finish();
    EXPECT_EQ(Calls().size(), 4u);
    EXPECT_EQ(m_boxes.Texts().size(), 1u);
}

TEST_F(Mp3EncoderWithFakeLame, AFailedOpenCreatesNoFileAndDropsTheBlocks)
{
    const std::wstring missingFolder = (m_folder / L"no such folder\\take.mp3");
    // Thai is outside code page 936: such a name has no 8-bit form for the file functions.
    const std::wstring foreignName = (m_folder / L"\u0e40\u0e1e\u0e25\u0e07.mp3");
    // A stream that LAME opened is closed again when the file cannot be made: its handle
    // would otherwise be lost to the next Open.
    const struct {
        const char* name;
        BE_ERR initError;
        std::wstring path;
        std::wstring message;
        std::vector<std::string> calls;
    } cases[] = {
        {"encoder refuses the stream", 3, (m_folder / L"refused.mp3"), L"Error opening encoding stream (3)",
         {"beInitStream"}},
        {"folder does not exist", 0, missingFolder, L"Error creating file " + missingFolder,
         {"beInitStream", "beCloseStream"}},
        {"name outside the code page", 0, foreignName, L"Error creating file " + foreignName,
         {"beInitStream", "beCloseStream"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLameBehaviour behaviour;
        behaviour.initError = c.initError;
        Behave(behaviour);
        m_boxes.Clear();
        CMp3Encoder encoder;
        EXPECT_FALSE(encoder.Open(c.path.c_str(), PcmFormat(44100, 16, 2)));
        EXPECT_EQ(m_boxes.Texts(), std::vector<std::wstring>{c.message});
        EXPECT_FALSE(TempFolder::Exists(c.path));

        encoder.m_InputFormat = PcmFormat(44100, 16, 2);
        Feed(encoder, 4096);
        encoder.Finish();
        EXPECT_EQ(CallNames(), c.calls);
        EXPECT_EQ(m_boxes.Texts().size(), 1u);

        // The same wrapper records normally once it is given a path it can use.
        Behave(FakeLameBehaviour());
        const std::wstring retry = (m_folder / L"retry.mp3");
        OpenStereo(encoder, retry);
        Feed(encoder, 4096);
        encoder.Finish();
        EXPECT_EQ(TempFolder::Contents(retry), Repeat('E', 100) + "TTTT");
        EXPECT_EQ(m_boxes.Texts().size(), 1u);
    }
    EXPECT_FALSE(TempFolder::Exists((m_folder / L"no such folder")));
}

TEST_F(Mp3EncoderWithFakeLame, DestroyingTheWrapperClosesAnUnfinishedFile)
{
    const std::wstring path = (m_folder / L"abandoned.mp3");
    {
        CMp3Encoder encoder;
        OpenStereo(encoder, path);
        Feed(encoder, 4096);
    }
    EXPECT_TRUE(IsClosed(path));
    EXPECT_EQ(TempFolder::Contents(path), Repeat('E', 100));
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"beInitStream", "beEncodeChunk"}));
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(Mp3EncoderWithFakeLame, AChineseFileNameReachesFileAndTagInTheProcessAnsiCodePage)
{
    ASSERT_EQ(GetACP(), 936u) << "the environment runs Wine with code page 936";
    const LCID english = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);
    const struct {
        const char* name;
        std::wstring file;
        LCID threadLocale;  // 0: left as it is
    } cases[] = {
        {"the thread's own locale", L"\u6211\u7684\u5f55\u97f3 \u7b2c1\u9996.mp3", 0},
        // A user locale of English on Chinese Windows: the thread's code page becomes 1252,
        // but the file functions still read 8-bit names in code page 936.
        {"an English thread locale", L"\u5f55\u97f3.mp3", english},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Behave(FakeLameBehaviour());
        const std::wstring path = (m_folder / c.file);
        const LCID previous = GetThreadLocale();
        if (c.threadLocale) {
            ASSERT_TRUE(SetThreadLocale(c.threadLocale));
        }
        {
            CMp3Encoder encoder;
            OpenStereo(encoder, path);
            Feed(encoder, 4096);
            encoder.Finish();
        }
        SetThreadLocale(previous);

        EXPECT_TRUE(m_boxes.Texts().empty());
        EXPECT_EQ(TempFolder::Contents(path), Repeat('E', 100) + "TTTT");
        const std::vector<FakeLameCall> calls = Calls();
        ASSERT_EQ(calls.size(), 5u);
        EXPECT_EQ(std::string(calls[4].fileName), Ansi(path));
        EXPECT_EQ(calls[4].fileSize, 104);
    }
}

TEST_F(Mp3EncoderWithFakeLame, OpenReplacesTheStreamAndFileOfARecordingInProgress)
{
    const std::wstring first = (m_folder / L"first.mp3");
    const std::wstring second = (m_folder / L"second.mp3");
    TempFolder::Write(second, "an older recording, overwritten");
    CMp3Encoder encoder;
    OpenStereo(encoder, first);
    Feed(encoder, 4096);
    OpenStereo(encoder, second);
    Feed(encoder, 4096);
    encoder.Finish();

    // The first stream is closed before the second is opened, not left to LAME.
    EXPECT_TRUE(IsClosed(first));
    EXPECT_EQ(TempFolder::Contents(first), Repeat('E', 100));
    EXPECT_EQ(TempFolder::Contents(second), Repeat('E', 100) + "TTTT");
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"beInitStream", "beEncodeChunk", "beCloseStream", "beInitStream",
                                                      "beEncodeChunk", "beDeinitStream", "beCloseStream", kTagCall}));
}

// The file is created, or emptied, by the stream's first sound: a stream that got none leaves
// the file at its path as it was, or absent, and is closed without a tail or a tag.
TEST_F(Mp3EncoderWithFakeLame, AStreamWithoutSoundLeavesTheFileAsItWas)
{
    const std::wstring earlier = (m_folder / L"earlier.mp3");
    const std::wstring fresh = (m_folder / L"fresh.mp3");
    TempFolder::Write(earlier, "an earlier take");
    const struct {
        const char* name;
        std::wstring path;
        DWORD blockBytes;  // 0: nothing fed
    } cases[] = {
        {"an earlier take, nothing fed", earlier, 0},
        {"an earlier take, one byte fed", earlier, 1},
        {"a new file, nothing fed", fresh, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Behave(FakeLameBehaviour());
        CMp3Encoder encoder;
        OpenStereo(encoder, c.path);
        if (c.blockBytes)
            Feed(encoder, c.blockBytes);
        EXPECT_FALSE(encoder.SoundReceived());
        encoder.Finish();
        EXPECT_FALSE(encoder.SoundReceived());
        EXPECT_EQ(CallNames(), (std::vector<std::string>{"beInitStream", "beCloseStream"}));
    }
    EXPECT_EQ(TempFolder::Contents(earlier), "an earlier take");
    EXPECT_FALSE(TempFolder::Exists(fresh));

    // The first sound replaces the earlier take.
    Behave(FakeLameBehaviour());
    CMp3Encoder encoder;
    OpenStereo(encoder, earlier);
    EXPECT_EQ(TempFolder::Contents(earlier), "an earlier take");
    Feed(encoder, 4096);
    EXPECT_TRUE(encoder.SoundReceived());
    encoder.Finish();
    EXPECT_TRUE(encoder.SoundReceived());
    EXPECT_EQ(TempFolder::Contents(earlier), Repeat('E', 100) + "TTTT");
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(Mp3EncoderWithFakeLame, BlocksFedBeforeTheInputFormatIsStoredAreDropped)
{
    // Without the format the chunk size is zero; the block must not be looped over forever.
    CMp3Encoder encoder;
    ASSERT_TRUE(encoder.Open((m_folder / L"no format.mp3").c_str(), PcmFormat(44100, 16, 2)));
    Feed(encoder, 4096);
    EXPECT_TRUE(EncodedValueCounts().empty());
    EXPECT_TRUE(encoder.EncodeBuffer(nullptr));
}

TEST_F(Mp3EncoderWithFakeLame, AShortWriteToTheFileEndsTheFileUntagged)
{
    // Linux's /dev/full takes no bytes. Chunks larger than the file stream's buffer go
    // straight to the device, so the short write shows at once.
    FakeLameBehaviour behaviour;
    behaviour.bytesPerChunk = 8192;
    Behave(behaviour);
    CMp3Encoder encoder;
    OpenStereo(encoder, L"Z:\\dev\\full");
    EXPECT_FALSE(Encode(encoder, 4096));
    EXPECT_EQ(encoder.TakeError(), L"Output file write error");
    EXPECT_TRUE(m_boxes.Texts().empty());

    // Stream and file are closed at once: nothing more is encoded, and the file is neither
    // flushed nor tagged.
    Feed(encoder, 4096);
    EXPECT_EQ(encoder.TakeError(), L"");
    encoder.Finish();
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"beInitStream", "beEncodeChunk", "beCloseStream"}));
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(Mp3EncoderWithFakeLame, AFailedTailWriteClosesTheFileUntagged)
{
    // Linux's /dev/full takes no bytes. A tail larger than the file stream's buffer fails in
    // the write itself; a small one only when the buffered bytes are pushed to the file.
    const DWORD tails[] = {8192, 4};
    for (DWORD tail : tails) {
        SCOPED_TRACE(tail);
        FakeLameBehaviour behaviour;
        behaviour.tailBytes = tail;
        Behave(behaviour);
        m_boxes.Clear();
        CMp3Encoder encoder;
        OpenStereo(encoder, L"Z:\\dev\\full");
        Feed(encoder, 4096);
        EXPECT_TRUE(m_boxes.Texts().empty());

        // A cut-off file is not tagged as complete, and the flushed stream is not flushed
        // again by the window's closing Finish.
        encoder.Finish();
        EXPECT_EQ(m_boxes.Texts(), std::vector<std::wstring>{L"Output file write error"});
        EXPECT_EQ(CallNames(),
                  (std::vector<std::string>{"beInitStream", "beEncodeChunk", "beDeinitStream", "beCloseStream"}));
        encoder.Finish();
        EXPECT_EQ(Calls().size(), 4u);
        EXPECT_EQ(m_boxes.Texts().size(), 1u);
    }
}

} // namespace
