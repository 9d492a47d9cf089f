// The names Tunewell.dll exports: the program imports CTunewell's members by these decorated
// names, so a renamed or dropped one breaks it.

#include <gtest/gtest.h>

#include <windows.h>

#include "ExportedNames.h"

TEST(TunewellExports, TheMembersTheRecorderImports)
{
    const HMODULE module = GetModuleHandleW(L"Tunewell.dll");
    ASSERT_NE(module, nullptr);
    const std::set<std::string> names = ExportedNames(module);
    for (const char* name : {
             "_ZN9CTunewellC1Ev",                    // CTunewell()
             "_ZN9CTunewellD1Ev",                    // ~CTunewell()
             "_ZN9CTunewell8LoadFileEPKw",           // bool LoadFile(const wchar_t*)
             "_ZN9CTunewell11PlayOrPauseE6PLAYOP",   // int PlayOrPause(PLAYOP)
             "_ZN9CTunewell15ChangePlayStateEi",     // bool ChangePlayState(int)
             "_ZN9CTunewell12GetTotalTimeEPx",       // long GetTotalTime(__int64*)
             "_ZN9CTunewell11GetCurrTimeEPx",        // long GetCurrTime(__int64*)
             "_ZN9CTunewell16GetCurrPlayStateEv",    // unsigned GetCurrPlayState()
         }) {
        EXPECT_EQ(names.count(name), 1u) << name;
        EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    }
}
