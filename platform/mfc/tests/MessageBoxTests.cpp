#include <gtest/gtest.h>

#include <thread>

#include "MessageBoxRecorder.h"
#include "afxwin.h"

TEST(AfxMessageBox, HookRecordsTextsFromAnyThread)
{
    MessageBoxRecorder boxes;
    EXPECT_EQ(AfxMessageBox(L"first"), IDOK);
    std::thread([] { AfxMessageBox(L"from a worker", MB_OK | MB_ICONERROR); }).join();
    EXPECT_EQ(boxes.Texts(), (std::vector<std::wstring>{L"first", L"from a worker"}));
}

TEST(AfxMessageBox, RecorderRestoresThePreviousHook)
{
    AfxMessageBoxHook before = AfxSetMessageBoxHook(nullptr);
    {
        MessageBoxRecorder boxes;
        EXPECT_NE(AfxSetMessageBoxHook(nullptr), nullptr);
    }
    EXPECT_EQ(AfxSetMessageBoxHook(before), nullptr);
}

TEST(AfxMessageBox, AppNameDefaultsToTheProgramName)
{
    EXPECT_STREQ(AfxGetAppName(), L"LarkAfxTests");
    AfxSetAppName(L"Larkdeck");
    EXPECT_STREQ(AfxGetAppName(), L"Larkdeck");
    AfxSetAppName(nullptr);
}

TEST(AfxMessageBox, BoxWithCaptionGoesThroughTheHook)
{
    MessageBoxRecorder boxes;
    EXPECT_EQ(AfxMessageBoxCaption(nullptr, L"with a caption", L"", MB_OK), IDOK);
    EXPECT_EQ(boxes.Texts(), (std::vector<std::wstring>{L"with a caption"}));
}
