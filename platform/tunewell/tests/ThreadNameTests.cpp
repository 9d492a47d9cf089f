// The player's thread names itself where Windows names threads (Windows 10 version 1607 and
// later, Wine here); the call is looked up at run time, so that the library still loads on
// Windows versions without it.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

#include "ThreadName.h"

TEST(ThreadName, NamesTheCallingThreadWhereWindowsCan)
{
    std::wstring named;
    std::wstring other;
    const auto descriptionOf = [](HANDLE thread) {
        std::wstring text;
        PWSTR description = nullptr;
        if (SUCCEEDED(GetThreadDescription(thread, &description)) && description) {
            text = description;
            LocalFree(description);
        }
        return text;
    };
    std::thread([&] {
        NameCurrentThread(L"Tunewell player");
        named = descriptionOf(GetCurrentThread());
    }).join();
    std::thread([&] { other = descriptionOf(GetCurrentThread()); }).join();
    EXPECT_EQ(named, L"Tunewell player");
    EXPECT_EQ(other, L"") << "only the calling thread is named";
}
