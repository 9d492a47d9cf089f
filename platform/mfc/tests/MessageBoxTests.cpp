/*
 * Exercises the message box hook and the application name, both of which outlive a single test. A
 * MessageBoxRecorder stands as the hook for its scope and collects texts and captions, which the
 * tests compare in call order. Tests that change the name or the hook directly set them back at
 * their end, so later tests start from the same state.
 */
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
    // Setting a hook returns the one it replaces, so this call both saves the current hook and
    // starts the test with none.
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

TEST(AfxMessageBox, HookReceivesTheCaption)
{
    MessageBoxRecorder boxes;
    AfxSetAppName(L"Larkdeck");
    EXPECT_EQ(AfxMessageBoxCaption(nullptr, L"with a caption", L"A caption", MB_OK), IDOK);
    // A null caption is recorded as an empty string; only the call that takes no caption falls
    // back to the application name.
    EXPECT_EQ(AfxMessageBoxCaption(nullptr, L"null caption", nullptr, MB_OK), IDOK);
    EXPECT_EQ(AfxMessageBox(L"titled with the application"), IDOK);
    AfxSetAppName(nullptr);
    EXPECT_EQ(boxes.Texts(),
              (std::vector<std::wstring>{L"with a caption", L"null caption", L"titled with the application"}));
    EXPECT_EQ(boxes.Captions(), (std::vector<std::wstring>{L"A caption", L"", L"Larkdeck"}));
}
