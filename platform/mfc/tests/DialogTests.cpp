// CDialog run modally from the dialog templates of WindowTests.rc: initialisation, binding
// of controls by data exchange, the ways a dialog ends, its keyboard interface, placement
// over its owner, and nesting.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ModalDialogRunner.h"
#include "WindowTestIds.h"
#include "afxwin.h"

namespace {

// A static that records what it finds when it is bound to its window.
class BoundStatic : public CStatic {
public:
    std::wstring textWhenBound;
    bool attachedWhenBound = false;

protected:
    // Runs while the control is being bound. It notes whether the handle map already leads to this
    // object and whether the window's text can be read at this point.
    void PreSubclassWindow() override
    {
        attachedWhenBound = FromHandlePermanent(m_hWnd) == this;
        CString text;
        GetWindowText(text);
        textWhenBound = text.str();
        CStatic::PreSubclassWindow();
    }
};

// The dialog most tests here run. It logs the stages of its start and offers switches, set before
// DoModal, that change what is bound and what a click on IDC_OPEN_INNER does.
class ProbeDialog : public CDialog {
public:
    // The template IDD_VISIBLE has no controls to bind.
    explicit ProbeDialog(UINT id = IDD_PLAIN, CWnd* parent = nullptr)
        : CDialog(id, parent), bindControls(id == IDD_PLAIN)
    {
    }

    std::vector<std::string> log;
    BoundStatic label;
    CButton check;
    // A test can set this to an ID the template lacks, to make the binding of the label fail.
    int labelId = IDC_LABEL;
    bool bindControls;
    // When set, run when IDC_OPEN_INNER is clicked.
    std::function<void(ProbeDialog&)> onOpenInner;

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        CDialog::DoDataExchange(pDX);
        if (!bindControls)
            return;
        // If no control has this ID, the exchange fails and DoModal ends with -1 without running
        // the script.
        DDX_Control(pDX, labelId, label);
        DDX_Control(pDX, IDC_CHECK, check);
    }
    BOOL OnInitDialog() override
    {
        log.push_back("OnInitDialog");
        // The base class runs the data exchange, so the controls have no windows before this call.
        // The entry logged after it therefore tells whether the binding worked.
        const BOOL result = CDialog::OnInitDialog();
        log.push_back(label.m_hWnd != nullptr ? "controls bound" : "controls not bound");
        return result;
    }
    afx_msg LRESULT OnSetFont(WPARAM, LPARAM)
    {
        log.push_back("WM_SETFONT");
        // Passes the message on to the default handling, so that logging it doesn't keep the font
        // from the dialog.
        return Default();
    }
    afx_msg void OnOpenInner()
    {
        if (onOpenInner)
            onOpenInner(*this);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ProbeDialog, CDialog)
    ON_MESSAGE(WM_SETFONT, &ProbeDialog::OnSetFont)
    ON_BN_CLICKED(IDC_OPEN_INNER, &ProbeDialog::OnOpenInner)
END_MESSAGE_MAP()

// As the program's main window: keyboard input skips the dialog manager.
class NoDialogKeysDialog : public ProbeDialog {
public:
    // Calls the CWnd version directly and so bypasses CDialog's, where Esc, Enter and the other
    // dialog keys are handled.
    BOOL PreTranslateMessage(MSG* pMsg) override { return CWnd::PreTranslateMessage(pMsg); }
};

// Posted, not sent: the script returns first, and the click is then handled by the modal loop like
// one from a user.
void PostClick(HWND hDlg, int id)
{
    PostMessageW(GetDlgItem(hDlg, id), BM_CLICK, 0, 0);
}

// Posts a full key press to one window, so it doesn't depend on which window has the focus. The
// low word of the last argument is the repeat count 1; on release, bits 30 and 31 also say that
// the key was down and is going up.
void PostKey(HWND hWnd, WPARAM key)
{
    PostMessageW(hWnd, WM_KEYDOWN, key, 1);
    PostMessageW(hWnd, WM_KEYUP, key, 0xC0000001);
}

// Works in screen coordinates, so the centres of different windows can be compared directly.
CPoint Centre(HWND hWnd)
{
    CRect rect;
    GetWindowRect(hWnd, &rect);
    return rect.CenterPoint();
}

TEST(Dialog, DoModalInitialisesBindsControlsAndReturnsTheButtonPressed)
{
    ProbeDialog dialog;
    ModalDialogRunner runner;
    HWND shown = nullptr;
    bool labelBoundToItsControl = false;
    const INT_PTR result = runner.Run(dialog, [&](HWND hDlg) {
        // Kept outside the dialog because its m_hWnd is null again after DoModal, while the test
        // still has to ask whether the window is gone.
        shown = hDlg;
        // Checked while the dialog is open, since closing it detaches the label from its window.
        // Both directions count: object to handle and handle to object.
        labelBoundToItsControl = dialog.label.m_hWnd == GetDlgItem(hDlg, IDC_LABEL) &&
                                 CWnd::FromHandlePermanent(dialog.label.m_hWnd) == &dialog.label;
        dialog.check.SetCheck(BST_CHECKED);
        PostClick(hDlg, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_FALSE(runner.TimedOut());
    EXPECT_TRUE(labelBoundToItsControl);
    // The map saw the template font arrive before WM_INITDIALOG.
    EXPECT_EQ(dialog.log, (std::vector<std::string>{"WM_SETFONT", "OnInitDialog", "controls bound"}));
    EXPECT_TRUE(dialog.label.attachedWhenBound);
    EXPECT_EQ(dialog.label.textWhenBound, L"Label");
    // Closed and destroyed; the members gave their windows up with it.
    EXPECT_FALSE(IsWindow(shown));
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    EXPECT_EQ(dialog.label.m_hWnd, nullptr);
    EXPECT_EQ(dialog.check.m_hWnd, nullptr);
}

TEST(Dialog, EndsWithTheResultOfHowItWasClosed)
{
    struct Case {
        const char* name;
        // Receives both the object and the handle, because some cases act on the dialog through
        // its class and others through posted messages.
        std::function<void(ProbeDialog&, HWND)> close;
        INT_PTR result;
    };
    const Case cases[] = {
        {"OK clicked", [](ProbeDialog&, HWND hDlg) { PostClick(hDlg, IDOK); }, IDOK},
        {"Cancel clicked", [](ProbeDialog&, HWND hDlg) { PostClick(hDlg, IDCANCEL); }, IDCANCEL},
        {"Esc in the edit box", [](ProbeDialog&, HWND hDlg) { PostKey(GetDlgItem(hDlg, IDC_EDIT), VK_ESCAPE); },
         IDCANCEL},
        {"Enter: the default button", [](ProbeDialog&, HWND hDlg) { PostKey(GetDlgItem(hDlg, IDC_EDIT), VK_RETURN); },
         IDOK},
        {"close box", [](ProbeDialog&, HWND hDlg) { PostMessageW(hDlg, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL},
        {"EndDialog", [](ProbeDialog& dialog, HWND) { dialog.EndDialog(42); }, 42},
    };
    for (const Case& c : cases) {
        ProbeDialog dialog;
        ModalDialogRunner runner;
        // A fresh dialog and runner serve each case, so no state is carried from one way of
        // closing to the next.
        EXPECT_EQ(runner.Run(dialog, [&](HWND hDlg) { c.close(dialog, hDlg); }), c.result) << c.name;
        EXPECT_FALSE(runner.TimedOut()) << c.name;
    }
}

TEST(Dialog, MainWindowStyleSkipsTheDialogKeys)
{
    // Esc and Enter first, then OK: a dialog manager would have ended it with the keys.
    const auto keysThenOk = [](HWND hDlg) {
        // Esc has to come first. Enter would press the default button and give IDOK, the same
        // result as the click; with Esc in front, a handled key shows up as IDCANCEL.
        PostKey(GetDlgItem(hDlg, IDC_EDIT), VK_ESCAPE);
        PostKey(GetDlgItem(hDlg, IDC_EDIT), VK_RETURN);
        PostClick(hDlg, IDOK);
    };
    ProbeDialog plain;
    NoDialogKeysDialog noKeys;
    ModalDialogRunner runner;
    EXPECT_EQ(runner.Run(plain, keysThenOk), IDCANCEL);
    EXPECT_EQ(runner.Run(noKeys, keysThenOk), IDOK);
}

TEST(Dialog, FailsWithoutTemplateOrWhenAControlCannotBeBound)
{
    ProbeDialog missingTemplate(999);
    // Called without a runner, since with no template there is no window for a script to act on.
    EXPECT_EQ(missingTemplate.DoModal(), -1);

    ProbeDialog missingControl;
    missingControl.labelId = 9999;
    ModalDialogRunner runner;
    EXPECT_EQ(runner.Run(missingControl, [](HWND hDlg) { PostClick(hDlg, IDOK); }), -1);
    // The failure comes during initialisation, so the script gets no dialog to work with; the log
    // still shows that OnInitDialog was entered.
    EXPECT_FALSE(runner.ScriptRan());
    EXPECT_EQ(missingControl.log, (std::vector<std::string>{"WM_SETFONT", "OnInitDialog", "controls not bound"}));
    EXPECT_EQ(missingControl.m_hWnd, nullptr);
}

TEST(Dialog, OpensCentredOverItsDisabledOwner)
{
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, L"owner", WS_POPUP | WS_VISIBLE | WS_CAPTION, 40, 30, 500, 400, nullptr,
                               nullptr));
    // Both templates must be centred and must disable the owner in the same way.
    for (const UINT id : {IDD_PLAIN, IDD_VISIBLE}) {
        ProbeDialog dialog(id, &owner);
        ModalDialogRunner runner;
        CPoint centre;
        BOOL ownerEnabled = TRUE;
        HWND ownerOfDialog = nullptr;
        const INT_PTR result = runner.Run(dialog, [&](HWND hDlg) {
            centre = Centre(hDlg);
            // Read while the dialog is open: the owner is disabled only for that time, and the
            // check after Run expects it enabled again.
            ownerEnabled = owner.IsWindowEnabled();
            ownerOfDialog = GetWindow(hDlg, GW_OWNER);
            dialog.EndDialog(IDOK);
        });
        EXPECT_EQ(result, IDOK) << id;
        EXPECT_EQ(ownerOfDialog, owner.m_hWnd) << id;
        EXPECT_FALSE(ownerEnabled) << id;
        EXPECT_TRUE(owner.IsWindowEnabled()) << id;
        const CPoint ownerCentre = Centre(owner.m_hWnd);
        // One pixel of difference is allowed because halving an odd width or height rounds.
        EXPECT_LE(abs(centre.x - ownerCentre.x), 1) << id;
        EXPECT_LE(abs(centre.y - ownerCentre.y), 1) << id;
    }
}

TEST(Dialog, WithoutOwnerOpensCentredInTheWorkArea)
{
    CRect work;
    // The work area is the primary screen without the taskbar, so its centre can differ from that
    // of the full screen.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    ProbeDialog dialog(IDD_VISIBLE);
    ModalDialogRunner runner;
    CPoint centre;
    runner.Run(dialog, [&](HWND hDlg) {
        centre = Centre(hDlg);
        dialog.EndDialog(IDOK);
    });
    EXPECT_LE(abs(centre.x - work.CenterPoint().x), 1);
    EXPECT_LE(abs(centre.y - work.CenterPoint().y), 1);
}

TEST(Dialog, DialogOpenedFromADialogDisablesItAndIsCentredOverIt)
{
    ProbeDialog outer;
    bool outerDisabledWhileInner = false;
    bool innerCentred = false;
    INT_PTR innerResult = 0;
    // Runs inside the outer dialog's click handler, so the inner modal loop is nested in the outer
    // one and must finish before this handler goes on.
    outer.onOpenInner = [&](ProbeDialog& self) {
        ProbeDialog inner(IDD_VISIBLE, &self);
        ModalDialogRunner innerRunner;
        innerResult = innerRunner.Run(inner, [&](HWND hDlg) {
            outerDisabledWhileInner = !self.IsWindowEnabled();
            const CPoint a = Centre(hDlg), b = Centre(self.m_hWnd);
            innerCentred = abs(a.x - b.x) <= 1 && abs(a.y - b.y) <= 1;
            // The result 7 differs from the outer dialog's IDOK, so a mix-up of the two results
            // would be noticed.
            inner.EndDialog(7);
        });
        // Carries a check in the result: IDOK comes back only if the outer dialog is enabled again
        // once the inner one has closed, otherwise IDABORT.
        self.EndDialog(self.IsWindowEnabled() ? IDOK : IDABORT);
    };
    ModalDialogRunner runner;
    EXPECT_EQ(runner.Run(outer, [](HWND hDlg) { PostClick(hDlg, IDC_OPEN_INNER); }), IDOK);
    EXPECT_EQ(innerResult, 7);
    EXPECT_TRUE(outerDisabledWhileInner);
    EXPECT_TRUE(innerCentred);
}

TEST(Dialog, DestroyedWithoutEndDialogEndsItsLoopAndFreesItsOwner)
{
    struct Case {
        const char* name;
        std::function<void(ProbeDialog&, CWnd& owner, HWND)> destroy;
    };
    const Case cases[] = {
        {"DestroyWindow on the object", [](ProbeDialog& dialog, CWnd&, HWND) { dialog.DestroyWindow(); }},
        {"a handler of its own destroys it",
         [](ProbeDialog& dialog, CWnd&, HWND hDlg) {
             // The window goes away while a handler of the same object is still running. The
             // object is a local of the test and outlives it, so the handler can return normally.
             dialog.onOpenInner = [](ProbeDialog& self) { self.DestroyWindow(); };
             PostClick(hDlg, IDC_OPEN_INNER);
         }},
        {"its owner destroyed", [](ProbeDialog&, CWnd& owner, HWND) { owner.DestroyWindow(); }},
    };
    for (const Case& c : cases) {
        CWnd owner;
        ASSERT_TRUE(owner.CreateEx(0, nullptr, L"owner", WS_POPUP | WS_VISIBLE | WS_CAPTION, 40, 30, 300, 200,
                                   nullptr, nullptr));
        ProbeDialog dialog(IDD_PLAIN, &owner);
        ModalDialogRunner runner;
        HWND shown = nullptr;
        const INT_PTR result = runner.Run(dialog, [&](HWND hDlg) {
            shown = hDlg;
            c.destroy(dialog, owner, hDlg);
        });
        EXPECT_TRUE(runner.ScriptRan()) << c.name;
        EXPECT_FALSE(runner.TimedOut()) << c.name;
        // No EndDialog supplied a result, so the loop has to notice that the window is gone and
        // return -1.
        EXPECT_EQ(result, -1) << c.name;
        EXPECT_FALSE(IsWindow(shown)) << c.name;
        EXPECT_EQ(dialog.m_hWnd, nullptr) << c.name;
        // In the case that destroys the owner there is no window left to ask, so the check applies
        // to the other two.
        if (owner.m_hWnd != nullptr) {
            EXPECT_TRUE(owner.IsWindowEnabled()) << c.name;
        }
    }
}

TEST(Dialog, DoModalRefusesAnObjectThatHoldsAWindow)
{
    const HWND edit = CreateWindowExW(0, L"EDIT", L"text", WS_POPUP, 10, 10, 100, 20, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(edit, nullptr);
    // The edit control itself answers this message. Getting the same limit after the refused
    // DoModal shows that messages still reach its own procedure.
    const LRESULT limit = SendMessageW(edit, EM_GETLIMITTEXT, 0, 0);
    ProbeDialog dialog;
    ASSERT_TRUE(dialog.SubclassWindow(edit));
    // Counts the thread's top-level windows. Equal counts before and after show that the refused
    // call left no such window behind.
    const auto windowsOfThisThread = [] {
        int count = 0;
        // A lambda converts to a plain callback only without captures, so the counter travels
        // through the LPARAM.
        EnumThreadWindows(GetCurrentThreadId(), [](HWND, LPARAM counter) CALLBACK -> BOOL {
            ++*reinterpret_cast<int*>(counter);
            return TRUE;
        }, reinterpret_cast<LPARAM>(&count));
        return count;
    };
    const int windowsBefore = windowsOfThisThread();

    ModalDialogRunner runner;
    EXPECT_EQ(runner.Run(dialog, [](HWND) {}), -1);
    EXPECT_FALSE(runner.ScriptRan());
    EXPECT_FALSE(runner.TimedOut());
    EXPECT_EQ(windowsOfThisThread(), windowsBefore);
    // The window is still the object's, and its messages still reach the edit control.
    ASSERT_TRUE(IsWindow(edit));
    EXPECT_EQ(dialog.m_hWnd, edit);
    EXPECT_EQ(CWnd::FromHandlePermanent(edit), &dialog);
    EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), limit);
    CString text;
    dialog.GetWindowText(text);
    EXPECT_EQ(text, L"text");
    dialog.DestroyWindow();
}

// Logs the mouse moves that pass its PreTranslateMessage, and consumes none.
class WalkedStatic : public CStatic {
public:
    // Must be set before the first mouse move arrives, because PreTranslateMessage uses it without
    // a null check.
    std::vector<std::string>* log = nullptr;
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message == WM_MOUSEMOVE)
            log->push_back("control");
        return CStatic::PreTranslateMessage(pMsg);
    }
};

class WalkedDialog : public ProbeDialog {
public:
    // Lets the control write into the dialog's own log, so that one list shows the order of both.
    // The log belongs to the base class and exists by the time this body runs.
    WalkedDialog() { walked.log = &log; }
    WalkedStatic walked;
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message == WM_MOUSEMOVE)
            log.push_back("dialog");
        return ProbeDialog::PreTranslateMessage(pMsg);
    }

protected:
    // Replaces the base exchange and binds IDC_LABEL to walked. The inherited label stays without
    // a window, so the start-up log reads "controls not bound" here.
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_LABEL, walked); }
};

TEST(Dialog, MessagesPassTheirControlThenTheDialogBeforeDispatch)
{
    WalkedDialog dialog;
    ModalDialogRunner runner;
    EXPECT_EQ(runner.Run(dialog, [](HWND hDlg) {
        PostMessageW(GetDlgItem(hDlg, IDC_LABEL), WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
        PostClick(hDlg, IDOK);
    }), IDOK);
    ASSERT_GE(dialog.log.size(), 4u);
    // The log begins with the font and initialisation entries, so the last two are compared: the
    // control sees the move before its dialog does.
    EXPECT_EQ(std::vector<std::string>(dialog.log.end() - 2, dialog.log.end()),
              (std::vector<std::string>{"control", "dialog"}));
}

// As the program's main window: a button made at run time, whose colour requests reach the
// dialog's OnCtlColor with the button's own object.
class RuntimeControlsDialog : public CDialog {
public:
    RuntimeControlsDialog() : CDialog(IDD_VISIBLE) {}
    // Made in OnInitDialog and owned by this object. It outlives its window, which lets the test
    // compare its address and read its m_hWnd after the dialog has closed.
    CButton* made = nullptr;
    std::vector<std::pair<CWnd*, UINT>> requests;
    ~RuntimeControlsDialog() override { delete made; }

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        made = new CButton;
        made->Create(L"Record", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 90, 40), this, 1001);
        return TRUE;
    }
    // Notes who asked and for which kind of control, then leaves the choice of brush to the base
    // class.
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
    {
        requests.emplace_back(pWnd, nCtlColor);
        return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(RuntimeControlsDialog, CDialog)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

TEST(Dialog, PaintingButtonsAskTheDialogForColoursWithTheirObjects)
{
    RuntimeControlsDialog dialog;
    ModalDialogRunner runner;
    runner.Run(dialog, [&](HWND hDlg) {
        // RDW_UPDATENOW paints before the call returns, so the requests are recorded before
        // EndDialog closes the dialog.
        RedrawWindow(hDlg, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        dialog.EndDialog(IDOK);
    });
    bool buttonAsked = false;
    // The dialog may ask for colours on its own behalf too, so one matching request from the
    // button is enough.
    for (const auto& request : dialog.requests)
        buttonAsked = buttonAsked || (request.first == dialog.made && request.second == CTLCOLOR_BTN);
    EXPECT_TRUE(buttonAsked);
    EXPECT_EQ(dialog.made->m_hWnd, nullptr);
}

TEST(Dialog, QuitMessageEndsTheLoopAndIsPassedOn)
{
    ProbeDialog dialog;
    ModalDialogRunner runner;
    EXPECT_EQ(runner.Run(dialog, [](HWND) { PostQuitMessage(5); }), -1);
    MSG msg;
    // The modal loop takes WM_QUIT out of the queue to stop, so it must post it again for the loop
    // outside. Removing it here, exit code 5 included, keeps it from ending the loops of later
    // tests.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 5u);
}

} // namespace
