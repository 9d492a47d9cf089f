// Files the player cannot play: LoadFile says so at once, shows nothing, and leaves a player
// that loads the next good file.

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "PlayerTesting.h"
#include "TempFolder.h"
#include "Tunewell.h"

namespace {

std::string RandomBytes(size_t count, unsigned seed)
{
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<char>(seed >> 24);
    }
    return bytes;
}

struct BadFile {
    const char* name;
    // Makes the file (or not) and gives the path to load; may be null.
    std::function<const wchar_t*()> path;
};

std::string CaseName(const ::testing::TestParamInfo<BadFile>& info)
{
    return info.param.name;
}

const wchar_t* Keep(const std::wstring& path)
{
    static std::wstring kept;
    kept = path;
    return kept.c_str();
}

const wchar_t* Made(const wchar_t* name, const std::string& bytes)
{
    const std::wstring path = MediaPath(name);
    TempFolder::Write(path, bytes);
    return Keep(path);
}

class TunewellBadFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(TunewellBadFile, LoadReturnsFalsePromptlyWithoutABoxAndTheNextGoodFileLoads)
{
    const wchar_t* path = GetParam().path();
    // The player is made and loaded with the good file first, so a bad load also shows
    // that it leaves nothing of the file before.
    std::shared_ptr<CTunewell> player(new CTunewell);
    ASSERT_TRUE(player->LoadFile(ToneMp3().c_str()));
    ASSERT_EQ(player->PlayOrPause(PLAYOP_PLAY), 1);

    auto loaded = std::make_shared<bool>(true);
    const double start = Now();
    ASSERT_TRUE(RunWithin(10000, [player, path, loaded] { *loaded = player->LoadFile(path); }))
        << "LoadFile did not return";
    std::cout << "refused in " << Now() - start << " s\n";
    EXPECT_FALSE(*loaded);
    EXPECT_FALSE(HasVisibleWindow());

    EXPECT_EQ(player->GetCurrPlayState(), 0u);
    EXPECT_EQ(player->PlayOrPause(PLAYOP_PLAY), 0);
    __int64 total = -1;
    player->GetTotalTime(&total);
    EXPECT_EQ(total, 0);

    ASSERT_TRUE(player->LoadFile(ToneMp3().c_str()));
    EXPECT_EQ(player->PlayOrPause(PLAYOP_PLAY), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TunewellBadFile,
    ::testing::Values(
        BadFile{"Missing", [] { return Keep(MediaPath(L"missing.mp3")); }},
        BadFile{"MissingFolder", [] { return Keep(MediaPath(L"no such folder\\tone.mp3")); }},
        BadFile{"RandomBytesNamedMp3", [] { return Made(L"noise.mp3", RandomBytes(200000, 7)); }},
        BadFile{"RandomBytesNamedWav", [] { return Made(L"noise.wav", RandomBytes(200000, 8)); }},
        BadFile{"RandomBytesWithoutExtension", [] { return Made(L"noise", RandomBytes(200000, 9)); }},
        BadFile{"EmptyFile", [] { return Made(L"empty.mp3", std::string()); }},
        BadFile{"Text", [] { return Made(L"text.mp3", std::string(5000, 'a')); }},
        BadFile{"Folder", [] { return Keep(MediaPath(L"")); }},
        BadFile{"EmptyPath", [] { return Keep(L""); }},
        BadFile{"NullPath", []() -> const wchar_t* { return nullptr; }}),
    CaseName);

} // namespace
