/*
 * Checks how a CMsgWnd object and its window depend on each other: which messages reach
 * WalkMessage, who answers them, and which object may close the window. RecordingWnd keeps what is
 * routed to the object, while SentMessages hooks the thread and so also sees messages sent while
 * an object is being destroyed. Tests save the window handle before closing or deleting, since the
 * object may drop its own. Posted messages need PumpMessages before they arrive; sent ones have
 * been handled when SendMessageW returns. One test runs a second process to compare registered
 * message numbers.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MessageBoxRecorder.h"
#include "MsgWnd.h"
#include "TempFolder.h"

using nsPlimsk::CMsgWnd;

namespace {

struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Records every message its window routes to it; answers 0, which must not matter.
class RecordingWnd final : public CMsgWnd {
public:
    explicit RecordingWnd(wchar_t* className = nullptr) : CMsgWnd(className) {}
    // Runs only while the RecordingWnd part exists. During the base constructor and destructor,
    // virtual calls go to CMsgWnd's own version, so messages from those phases are not recorded
    // here.
    LRESULT WalkMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        messages.push_back({message, wParam, lParam});
        return 0;
    }
    bool Saw(UINT message) const
    {
        for (const auto& m : messages)
            if (m.message == message)
                return true;
        return false;
    }
    std::vector<Message> messages;
};

std::wstring UniqueClassName(const wchar_t* tag)
{
    // The serial separates names within a process and the process id separates test runs side by
    // side.
    static int serial = 0;
    return std::wstring(L"HobwickMsgWnd") + tag + std::to_wstring(GetCurrentProcessId()) + L"_" +
           std::to_wstring(++serial);
}

// Records the messages sent to windows of this thread while it lives.
class SentMessages {
public:
    SentMessages()
    {
        // The list is shared by all instances, so a new one wipes what an earlier one recorded.
        // Use one at a time.
        Store().clear();
        // This kind of hook is called before the window procedure gets a sent message; posted
        // messages do not pass through it. Limiting it to the current thread allows a callback
        // without a DLL.
        m_hook = SetWindowsHookExW(WH_CALLWNDPROC, &SentMessages::Hook, nullptr, GetCurrentThreadId());
    }
    ~SentMessages() { UnhookWindowsHookEx(m_hook); }
    bool Saw(HWND window, UINT message) const
    {
        for (const auto& sent : Store())
            if (sent.first == window && sent.second == message)
                return true;
        return false;
    }
    bool Installed() const { return m_hook != nullptr; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        if (code == HC_ACTION) {
            const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
            Store().emplace_back(sent->hwnd, sent->message);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    // The hook callback gets no object pointer, so the list has to be reachable without one.
    static std::vector<std::pair<HWND, UINT>>& Store()
    {
        static std::vector<std::pair<HWND, UINT>> sent;
        return sent;
    }
    HHOOK m_hook;
};

std::wstring ClassNameOf(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

void PumpMessages()
{
    MSG message;
    // Handles what is queued and returns as soon as the queue is empty, without waiting for more.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

} // namespace

TEST(RegisteredMessages, SameNumbersInTwoProcesses)
{
    const int ours[] = {CMsgWnd::m_nFtpTransAbortEvent, CMsgWnd::m_nMainAppExitEvent,
                        CMsgWnd::m_nUpdateMemFileListEvent};
    for (int number : ours) {
        // RegisterWindowMessageW hands out numbers from 0xC000 to 0xFFFF and returns 0 on failure,
        // so the lower bound also catches a failed registration.
        EXPECT_GE(number, 0xC000);
        EXPECT_LE(number, 0xFFFF);
    }
    EXPECT_NE(ours[0], ours[1]);
    EXPECT_NE(ours[1], ours[2]);
    EXPECT_NE(ours[0], ours[2]);
    EXPECT_EQ(static_cast<UINT>(CMsgWnd::m_nMainAppExitEvent),
              RegisterWindowMessageW(L"{2A44C1EC-9CF4-4292-B9E7-5DF9FB0F4E28}"));

    TempFolder folder;
    const std::wstring file = folder / L"messages.txt";
    std::wstring command = L"HobwickProbe.exe messages \"" + file + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // literal.
    ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    // A timeout does not end the test here, so the handles still get closed. A process that is
    // still running reports a nonzero exit code, which the assertion below catches.
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_EQ(code, 0u);

    // If the file is missing or short, zeros remain, and these cannot match numbers of 0xC000 and
    // up.
    int theirs[3] = {};
    std::ifstream in(file.c_str());
    in >> theirs[0] >> theirs[1] >> theirs[2];
    EXPECT_EQ(std::vector<int>(theirs, theirs + 3), std::vector<int>(ours, ours + 3));
}

TEST(CMsgWnd, DerivedClassSeesEveryMessageButDefWindowProcAnswers)
{
    RecordingWnd wnd;
    ASSERT_NE(wnd.m_hWnd, nullptr);
    EXPECT_FALSE(wnd.m_bFirst);
    EXPECT_FALSE(wnd.m_bSecond);
    EXPECT_EQ(wnd.m_hParent, nullptr);
    // The title is the window's: WalkMessage's 0 does not replace DefWindowProcW's answer.
    EXPECT_EQ(SendMessageW(wnd.m_hWnd, WM_GETTEXTLENGTH, 0, 0), 14);
    EXPECT_TRUE(wnd.Saw(WM_GETTEXTLENGTH));

    // Parameters as wide as a pointer arrive whole.
    const WPARAM wide = static_cast<WPARAM>(0x123456789ABCull);
    const LPARAM pointer = static_cast<LPARAM>(0x7EDCBA987654ll);
    SendMessageW(wnd.m_hWnd, WM_USER + 7, wide, pointer);
    ASSERT_FALSE(wnd.messages.empty());
    EXPECT_EQ(wnd.messages.back().message, static_cast<UINT>(WM_USER + 7));
    EXPECT_EQ(wnd.messages.back().wParam, wide);
    EXPECT_EQ(wnd.messages.back().lParam, pointer);
}

TEST(CMsgWnd, BaseWalkMessageAnswersOne)
{
    CMsgWnd wnd;
    EXPECT_EQ(wnd.WalkMessage(WM_USER, 0, 0), 1);
    EXPECT_EQ(wnd.WalkMessage(WM_CLOSE, 0, 0), 1);
}

TEST(CMsgWnd, PostedRegisteredMessageReachesTheObject)
{
    RecordingWnd wnd;
    ASSERT_TRUE(PostMessageW(wnd.m_hWnd, CMsgWnd::m_nMainAppExitEvent, 1, 2));
    PumpMessages();
    ASSERT_TRUE(wnd.Saw(CMsgWnd::m_nMainAppExitEvent));
    for (const auto& m : wnd.messages)
        if (m.message == static_cast<UINT>(CMsgWnd::m_nMainAppExitEvent)) {
            EXPECT_EQ(m.wParam, 1u);
            EXPECT_EQ(m.lParam, 2);
        }
}

TEST(CMsgWnd, SeesWmCloseAndTheWindowCloses)
{
    RecordingWnd wnd;
    // The handle is copied first because the object's own becomes null once the window is gone.
    // DefWindowProcW answers WM_CLOSE by destroying the window, which brings WM_DESTROY.
    HWND window = wnd.m_hWnd;
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(wnd.Saw(WM_CLOSE));
    EXPECT_TRUE(wnd.Saw(WM_DESTROY));
    EXPECT_FALSE(IsWindow(window));
    // Destroyed by somebody else: the object lets go of the handle.
    EXPECT_EQ(wnd.m_hWnd, nullptr);
}

TEST(CMsgWnd, DestructorSendsWmCloseAndDestroysTheWindow)
{
    // The object cannot record this WM_CLOSE: its message list is gone before the base destructor
    // runs. The hook sees it regardless.
    SentMessages sent;
    ASSERT_TRUE(sent.Installed());
    auto* wnd = new RecordingWnd;
    HWND window = wnd->m_hWnd;
    ASSERT_TRUE(IsWindow(window));
    delete wnd;
    EXPECT_TRUE(sent.Saw(window, WM_CLOSE));
    EXPECT_FALSE(IsWindow(window));
}

TEST(CMsgWnd, ObjectOutlivingItsWindowClosesNothingLater)
{
    SentMessages sent;
    HWND window;
    {
        RecordingWnd wnd;
        window = wnd.m_hWnd;
        // DestroyWindow sends no WM_CLOSE, so one seen by the hook would come from the destructor
        // acting on an old handle.
        DestroyWindow(window);
        EXPECT_TRUE(wnd.Saw(WM_NCDESTROY));
    }
    EXPECT_FALSE(sent.Saw(window, WM_CLOSE));
}

TEST(CMsgWnd, NoArgumentsGivesAGuidClassName)
{
    CMsgWnd first, second;
    ASSERT_NE(first.m_hWnd, nullptr);
    ASSERT_NE(second.m_hWnd, nullptr);
    const std::wstring name = ClassNameOf(first.m_hWnd);
    // A GUID in braces has 38 characters: 32 hex digits, 4 hyphens and 2 braces.
    EXPECT_EQ(name.size(), 38u);
    EXPECT_EQ(name.front(), L'{');
    EXPECT_NE(name, ClassNameOf(second.m_hWnd));
}

TEST(CMsgWnd, SecondObjectOfTheSameClassNameHasNoWindow)
{
    MessageBoxRecorder boxes;
    std::wstring name = UniqueClassName(L"Twice");
    RecordingWnd first(&name[0]);
    RecordingWnd second(&name[0]);
    ASSERT_NE(first.m_hWnd, nullptr);
    EXPECT_EQ(ClassNameOf(first.m_hWnd), name);
    EXPECT_EQ(second.m_hWnd, nullptr);
    // The second object must fail quietly, without a message box, and leave the first one's window
    // routed as before.
    EXPECT_TRUE(boxes.Texts().empty());
    SendMessageW(first.m_hWnd, WM_USER, 0, 0);
    EXPECT_TRUE(first.Saw(WM_USER));
    EXPECT_FALSE(second.Saw(WM_USER));
}

TEST(CMsgWnd, CopiesShareTheWindowButNotItsMessages)
{
    RecordingWnd original;
    original.m_bFirst = true;
    CMsgWnd copy(original);
    EXPECT_EQ(copy.m_hWnd, original.m_hWnd);
    EXPECT_TRUE(copy.m_bFirst);

    CMsgWnd assigned;
    // Assignment overwrites the handle, so the old window can only be checked through this copy.
    HWND own = assigned.m_hWnd;
    ASSERT_TRUE(IsWindow(own));
    assigned = original;
    EXPECT_EQ(assigned.m_hWnd, original.m_hWnd);
    EXPECT_TRUE(assigned.m_bFirst);
    EXPECT_FALSE(IsWindow(own)) << "the window it gave up is closed, not left routed to it";
    EXPECT_TRUE(IsWindow(original.m_hWnd));

    SendMessageW(original.m_hWnd, WM_USER + 1, 0, 0);
    EXPECT_TRUE(original.Saw(WM_USER + 1));
}

// A copy or an assigned object holds the handle of a window routed to another object: its
// destruction must leave that window alone, whichever of them goes first.
TEST(CMsgWnd, DestroyingACopyLeavesTheOriginalsWindowOpen)
{
    SentMessages sent;
    ASSERT_TRUE(sent.Installed());
    RecordingWnd original;
    const HWND window = original.m_hWnd;
    ASSERT_TRUE(IsWindow(window));
    {
        CMsgWnd copy(original);
        CMsgWnd copyOfTheCopy(copy);
        // This object first owns a window and then takes over the original's handle, so its
        // destructor runs in a different state from that of the two copies.
        CMsgWnd assigned;
        assigned = original;
    }
    EXPECT_FALSE(sent.Saw(window, WM_CLOSE));
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(original.m_hWnd, window);
    SendMessageW(window, WM_USER + 2, 0, 0);
    EXPECT_TRUE(original.Saw(WM_USER + 2)) << "the original still gets its window's messages";
}

TEST(CMsgWnd, CopyOutlivingTheOriginalClosesNoWindow)
{
    SentMessages sent;
    auto* original = new RecordingWnd;
    const HWND window = original->m_hWnd;
    // The optional lets the copy outlive the original and be destroyed at a chosen point by
    // reset().
    std::optional<CMsgWnd> copy(std::in_place, *original);
    delete original;
    EXPECT_TRUE(sent.Saw(window, WM_CLOSE));
    EXPECT_FALSE(IsWindow(window));

    // A window of another object, standing in for one that got the stale handle value.
    RecordingWnd other;
    // Windows may reuse handle values, so a handle that names a live window does not prove that
    // this object owns it. The destructor must leave such a window open.
    copy->m_hWnd = other.m_hWnd;
    copy.reset();
    EXPECT_FALSE(other.Saw(WM_CLOSE));
    EXPECT_TRUE(IsWindow(other.m_hWnd));
}
