// CHyperLink bound to the statics of a real dialog: attaching, fitting to the text, hover
// tracking, the colours after a click, the error box, and the browser fallback's command
// lines, run against a stand-in browser (LinkProbe.exe) instead of a real one.

#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "AboutTestIds.h"
#include "HelpProgram.h"
#include "HtmAssociation.h"
#include "HyperLink.h"
#include "MessageBoxRecorder.h"
#include "ModalDialogRunner.h"
#include "TempFolder.h"
#include "WindowProbes.h"

using namespace WindowProbes;

namespace {

// The tool id under which the tests look up a link's tooltip; a link registered under another id
// would make the TooltipText checks fail.
const UINT_PTR kToolId = 1;

// Runs the link test dialog with script acting on its window, then closes it.
void WithLinkDialog(const std::function<void(CDialog&, HWND)>& script)
{
    // The scripts capture link objects that the callers declare before this call, so a link
    // outlives the window it is attached to. The cursor test depends on that order.
    CDialog dialog(IDD_LINK_TEST);
    ModalDialogRunner runner;
    runner.Run(dialog, [&](HWND hDlg) {
        // A failed ASSERT inside the script returns from the script alone, so control still comes
        // back here and EndDialog closes the dialog.
        script(dialog, hDlg);
        dialog.EndDialog(IDOK);
    });
    // Without this check a dialog that never opened would pass, because none of the script's
    // expectations would have run.
    EXPECT_TRUE(runner.ScriptRan());
    EXPECT_FALSE(runner.TimedOut());
}

// The extent of the static's text in an underlined copy of the dialog's font.
SIZE UnderlinedTextExtent(HWND control)
{
    // FontOf hands back a LOGFONTW by value, so setting the underline changes this copy and not
    // the control's font. Measured before binding, the extent is therefore the one the link is
    // expected to fit itself to.
    LOGFONTW font = FontOf(control);
    font.lfUnderline = TRUE;
    return TextExtent(font, Text(control));
}

std::wstring ProgramFolder()
{
    // A null module handle stands for the running executable, so the folder is that of the test
    // program and not the current directory.
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    // The + 1 keeps the trailing backslash, so callers can append a bare file name: for C:\T\a.exe
    // the last backslash is at index 4 and the first 5 characters, C:\T\, are returned.
    return folder.substr(0, folder.rfind(L'\\') + 1);
}

std::wstring ProbePath()
{
    return ProgramFolder() + L"LinkProbe.exe";
}

// The command line the stand-in browser was started with, once it has written it.
std::wstring WaitForProbeLine(const std::wstring& outPath, DWORD timeoutMs = 10000)
{
    // The unsigned subtraction in the loop stays right when the tick counter wraps: a start of
    // 0xFFFFFFF0 and a current tick of 0x10 give 0x20, or 32 ms.
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        // With a share mode of 0 the open fails while the probe still has the file open for
        // writing, so a half-written line is not read. That failure and a missing file are handled
        // alike: wait and try again.
        const HANDLE file = CreateFileW(outPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            // The zeroed buffer and the read limit, one character less than its size, guarantee a
            // terminator, since ReadFile adds none. At most 2047 characters of the line are
            // returned.
            wchar_t text[2048] = {};
            DWORD read = 0;
            ReadFile(file, text, sizeof(text) - sizeof(wchar_t), &read, nullptr);
            CloseHandle(file);
            // A file that exists but is still empty counts as not written yet, and polling goes
            // on.
            if (read > 0)
                return text;
        }
        Sleep(50);
    }
    // An empty string means that the time ran out; callers check for it or for the arguments they
    // expect.
    return L"";
}

std::vector<std::wstring> SplitArguments(const std::wstring& line)
{
    int count = 0;
    // Splits by the usual Windows quoting rules, with the program as the first element. For an
    // empty line the function returns the path of the current executable, so a timeout in
    // WaitForProbeLine shows up as one argument and not as none.
    LPWSTR* arguments = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> result(arguments, arguments + count);
    // The array and its strings are one block, freed with a single LocalFree. That must come after
    // the strings have been copied into the result.
    LocalFree(arguments);
    return result;
}

// The probe's output file for this test, passed to it through the environment.
class ProbeOutput {
public:
    // The folder member is constructed before this body runs, so Path is already usable. The
    // variable belongs to the whole process and a program started by a link inherits it; it must
    // be set before the click, and two live objects would overwrite each other's path.
    ProbeOutput() { SetEnvironmentVariableW(L"LARKDECK_LINK_PROBE_OUT", Path().c_str()); }
    // Passing null removes the variable, so a later test does not inherit this path. The folder
    // member is destroyed after this body.
    ~ProbeOutput() { SetEnvironmentVariableW(L"LARKDECK_LINK_PROBE_OUT", nullptr); }
    std::wstring Path() const { return m_folder / L"probe.txt"; }
    // Tells only that the file exists, not that its text is complete; WaitForProbeLine is the one
    // that waits for content.
    bool Written() const { return GetFileAttributesW(Path().c_str()) != INVALID_FILE_ATTRIBUTES; }

private:
    TempFolder m_folder;
};

// A link that keeps the size of its static.
class FixedSizeLink : public CHyperLink {
public:
    // Set in the constructor because fitting already takes place during attaching; switched off
    // later, it would come after the static had been resized.
    FixedSizeLink() { m_bAdjustToFit = FALSE; }
};

int ShellExecuteCode(const std::wstring& target)
{
    // The shell returns a value above 32 on success and an error code otherwise, dressed up as a
    // handle, hence the two casts. The call really opens what it can, so the tests give it targets
    // that cannot be opened.
    return static_cast<int>(reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOW)));
}

TEST(HyperLinkAttach, TakesTargetFromCaptionOrCaptionFromTargetUnderlinesAndNotifies)
{
    CHyperLink fromCaption;
    CHyperLink fromTarget;
    // The target is set before the link has a window; attaching must then write it into the empty
    // static.
    fromTarget.SetLinkUrl(L"C:\\Larkdeck\\README.md");
    WithLinkDialog([&](CDialog& dialog, HWND hDlg) {
        const HWND captioned = GetDlgItem(hDlg, IDC_LINK_LEFT);
        const HWND empty = GetDlgItem(hDlg, IDC_LINK_EMPTY);
        // Read before attaching, because the link puts an underlined font on the static. This copy
        // is the reference for the properties that must stay the same.
        const LOGFONTW dialogFont = FontOf(captioned);
        // Shows that the template does not set SS_NOTIFY itself; otherwise the check after
        // attaching would prove nothing. A static without that style does not report mouse clicks.
        ASSERT_FALSE(GetWindowLongW(captioned, GWL_STYLE) & SS_NOTIFY);

        ASSERT_TRUE(fromCaption.SubclassDlgItem(IDC_LINK_LEFT, &dialog));
        ASSERT_TRUE(fromTarget.SubclassDlgItem(IDC_LINK_EMPTY, &dialog));

        // The first link was given no target, so the static's caption has become the target and
        // the tooltip shows it.
        EXPECT_EQ(TooltipText(captioned, kToolId), L"Larkdeck");
        EXPECT_EQ(Text(empty), L"C:\\Larkdeck\\README.md");
        EXPECT_EQ(TooltipText(empty, kToolId), L"C:\\Larkdeck\\README.md");
        // Both ways of attaching must give the same result: SS_NOTIFY is added and the font
        // differs from the dialog's by its underline, while height, weight and face are kept.
        for (HWND link : {captioned, empty}) {
            EXPECT_TRUE(GetWindowLongW(link, GWL_STYLE) & SS_NOTIFY);
            const LOGFONTW font = FontOf(link);
            EXPECT_TRUE(font.lfUnderline);
            EXPECT_EQ(font.lfHeight, dialogFont.lfHeight);
            EXPECT_EQ(font.lfWeight, dialogFont.lfWeight);
            EXPECT_STREQ(font.lfFaceName, dialogFont.lfFaceName);
        }
    });
}

TEST(HyperLinkFit, FitsLeftRightAndCentredStaticsToTheirText)
{
    // Centred statics are given a width that differs from the text's by an odd number of
    // pixels before they are bound: 11 wider and 11 narrower.
    struct Case {
        int id;
        // The static's width before binding minus the width of its text; a negative value makes
        // the static narrower than the text.
        int widthOverText;
        int expectedLeftShift;   // from the static's left edge before binding
        int expectedRightShift;  // from its right edge
    };
    // One link for each case, declared outside the script because all four stay attached until the
    // dialog closes.
    CHyperLink links[4];
    WithLinkDialog([&](CDialog& dialog, HWND hDlg) {
        // Measured once, before any link is attached, and used for all four statics, so they need
        // the same caption and font.
        const SIZE text = UnderlinedTextExtent(GetDlgItem(hDlg, IDC_LINK_LEFT));
        // The growing case makes its static 11 pixels narrower than the text. With a text of at
        // least 13 pixels, 2 pixels of width remain.
        ASSERT_GT(text.cx, 12);
        const RECT statics = RectInParent(GetDlgItem(hDlg, IDC_LINK_LEFT));
        const int width = statics.right - statics.left;
        ASSERT_GT(width, text.cx);
        // For a text of 50 pixels in a static of 120, the first two cases expect one edge to move
        // by 70 and the other to stay. In the centred cases 61 becomes 51 with 5 taken off each
        // side, and 39 becomes 49 with 5 added to each.
        const Case cases[] = {
            {IDC_LINK_LEFT, width - text.cx, 0, -(width - text.cx)},
            {IDC_LINK_RIGHT, width - text.cx, width - text.cx, 0},
            // 11 / 2 truncates to 5 on each side: one pixel wider than the text.
            {IDC_LINK_CENTER_SHRINK, 11, 5, -5},
            // -11 / 2 truncates to -5 on each side: one pixel narrower than the text.
            {IDC_LINK_CENTER_GROW, -11, -5, 5},
        };
        int index = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            const HWND control = GetDlgItem(hDlg, c.id);
            RECT before = RectInParent(control);
            // Only the right edge is moved to set the starting width. For the first two cases the
            // sum gives back the width from the template.
            before.right = before.left + text.cx + c.widthOverText;
            MoveWindow(control, before.left, before.top, before.right - before.left, before.bottom - before.top, TRUE);
            ASSERT_TRUE(links[index++].SubclassDlgItem(c.id, &dialog));
            const RECT after = RectInParent(control);
            EXPECT_EQ(after.left, before.left + c.expectedLeftShift);
            EXPECT_EQ(after.right, before.right + c.expectedRightShift);
            EXPECT_EQ(after.top, before.top);
            // The height is fitted as well: the top stays and the bottom moves to the height of
            // the text, whatever the horizontal alignment.
            EXPECT_EQ(after.bottom, before.top + text.cy);
        }
    });
}

TEST(HyperLinkFit, AdjustToFitOffKeepsTheStaticsSizeWhenAttachedAndWhenTheTargetChanges)
{
    FixedSizeLink link;
    WithLinkDialog([&](CDialog& dialog, HWND hDlg) {
        const HWND control = GetDlgItem(hDlg, IDC_LINK_FIXED);
        const RECT before = RectInParent(control);
        ASSERT_TRUE(link.SubclassDlgItem(IDC_LINK_FIXED, &dialog));
        const RECT attached = RectInParent(control);
        EXPECT_TRUE(EqualRect(&before, &attached));
        // This target would need a wider static. The rectangle must stay while the tooltip takes
        // the new text, so an unchanged size cannot come from a target that was ignored.
        link.SetLinkUrl(L"a target much longer than the static's own caption");
        const RECT retargeted = RectInParent(control);
        EXPECT_TRUE(EqualRect(&before, &retargeted));
        EXPECT_EQ(TooltipText(control, kToolId), L"a target much longer than the static's own caption");
    });
}

TEST(HyperLinkHover, MouseMovesInAndOutSwitchColourAndCaptureAtOnce)
{
    // Three colours that differ from each other and from the defaults, so counting the pixels of
    // one tells which state was painted.
    const COLORREF link = RGB(200, 0, 0);
    const COLORREF visited = RGB(0, 150, 0);
    const COLORREF hover = RGB(0, 0, 200);
    CHyperLink hyperLink;
    WithLinkDialog([&](CDialog& dialog, HWND hDlg) {
        const HWND control = GetDlgItem(hDlg, IDC_LINK_LEFT);
        ASSERT_TRUE(hyperLink.SubclassDlgItem(IDC_LINK_LEFT, &dialog));
        hyperLink.SetLinkColours(link, visited, hover);
        // The script runs without a message loop of its own, so a pending WM_PAINT has to be
        // forced before pixels are counted.
        UpdateWindow(control);
        // The underline is a solid line as wide as the text, so a link painted in a colour has at
        // least this many pixels of it, however the letters themselves are smoothed.
        const int underline = UnderlinedTextExtent(control).cx;
        EXPECT_GE(PixelsOfColour(control, link), underline);
        EXPECT_EQ(PixelsOfColour(control, hover), 0);

        // The message goes straight to the window procedure, so the test does not depend on where
        // the real mouse pointer is. The point (2, 2) lies inside the static, and the first move
        // inside must take the capture.
        SendMessageW(control, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
        EXPECT_EQ(GetCapture(), control);
        EXPECT_GE(PixelsOfColour(control, hover), underline);

        // Still inside: nothing changes.
        SendMessageW(control, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
        EXPECT_EQ(GetCapture(), control);

        // The capture is what lets a window receive moves outside its area. Each -5 is packed into
        // 16 bits as 0xFFFB, so the link must read the coordinates as signed; read as unsigned
        // they would be 65531.
        SendMessageW(control, WM_MOUSEMOVE, 0, MAKELPARAM(-5, -5));
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_GE(PixelsOfColour(control, link), underline);
    });
}

TEST(HyperLinkClick, SuccessShowsTheVisitedColourAndAFailureShowsTheBoxAndClearsIt)
{
    // The output path is in the environment before the click starts the probe, and the folder
    // lasts to the end of the test, because the file is read after the dialog has closed.
    ProbeOutput probe;
    MessageBoxRecorder boxes;
    // No open command: the browser fallback ends silently and the shell's code is shown.
    ScopedHtmAssociation association(nullptr);
    const std::wstring missing = L"C:\\no such folder\\page.larkdeck";
    // The text expected at the end belongs to code 2. Checking the shell's answer first separates
    // a different answer of the system from an error in the link.
    ASSERT_EQ(ShellExecuteCode(missing), ERROR_FILE_NOT_FOUND);

    CHyperLink hyperLink;
    hyperLink.SetLinkUrl(ProbePath().c_str());
    WithLinkDialog([&](CDialog& dialog, HWND hDlg) {
        const HWND control = GetDlgItem(hDlg, IDC_LINK_CLICK);
        ASSERT_TRUE(hyperLink.SubclassDlgItem(IDC_LINK_CLICK, &dialog));
        UpdateWindow(control);
        const int underline = UnderlinedTextExtent(control).cx;
        // SetLinkColours is not called in this test, so these are the default colours: (0, 0, 238)
        // before a successful click and (85, 26, 139) after it.
        EXPECT_GE(PixelsOfColour(control, RGB(0, 0, 238)), underline);

        SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
        // UpdateWindow paints only what has been invalidated, so the new colour appears only if
        // the click itself marked the link for repainting.
        UpdateWindow(control);
        EXPECT_GE(PixelsOfColour(control, RGB(85, 26, 139)), underline);
        EXPECT_TRUE(boxes.Texts().empty());

        // The same link now gets a target that cannot be opened. It was painted as visited a
        // moment ago, so the check below shows that it has left that state.
        hyperLink.SetLinkUrl(missing.c_str());
        SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
        // Invalidates the whole link first, so the colour counted next comes from a fresh painting
        // and not from pixels left by the previous click.
        RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        EXPECT_GE(PixelsOfColour(control, RGB(0, 0, 238)), underline);
    });
    // The probe is a process of its own and may write after the dialog has closed, so the test
    // waits here instead of looking once.
    EXPECT_FALSE(WaitForProbeLine(probe.Path()).empty()) << "the link did not start its target";
    // One box for two clicks: the successful one must not add any.
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], L"Unable to open hyperlink:\n\nThe specified file was not found.");
}

bool IsLiveCursor(HCURSOR cursor)
{
    ICONINFO info = {};
    // GetIconInfo fails for a handle that has been destroyed, which is what tells a live cursor
    // from a dead one.
    if (cursor == nullptr || !GetIconInfo(cursor, &info))
        return false;
    // GetIconInfo creates both bitmaps for the caller, who must delete them. A monochrome cursor
    // has no colour bitmap, and DeleteObject merely fails on the null handle.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return true;
}

// The cursor the link sets over itself; null when it leaves the cursor alone.
HCURSOR CursorOver(HWND link)
{
    // Cleared first, so that a cursor set by an earlier call cannot be mistaken for one the link
    // sets now.
    SetCursor(nullptr);
    // The message carries the hit-test code in the low word and the mouse message in the high
    // word. A result of zero means that the link did not handle it.
    if (!SendMessageW(link, WM_SETCURSOR, reinterpret_cast<WPARAM>(link), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)))
        return nullptr;
    return GetCursor();
}

TEST(HyperLinkCursor, TheHelpProgramsHandIsCopiedAndDestroyedWhenReplacedOrWithTheLink)
{
    // Must be in place before the links are attached, since they take their hand cursor from this
    // program.
    ScopedHelpProgram helpProgram(ProgramFolder() + L"FakeHelpProgram.exe");
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    // Both handles are kept outside the inner block so that they can still be examined when the
    // links no longer exist.
    HCURSOR replaced = nullptr;
    HCURSOR destroyedWithLink = nullptr;
    {
        // The inner block ends the lives of the links before the test does, which separates two
        // moments: the window's end, after which the copy is still live, and the link's end, after
        // which it is not.
        CHyperLink replacedLink;
        CHyperLink keptLink;
        WithLinkDialog([&](CDialog& dialog, HWND hDlg) {
            ASSERT_TRUE(replacedLink.SubclassDlgItem(IDC_LINK_LEFT, &dialog));
            ASSERT_TRUE(keptLink.SubclassDlgItem(IDC_LINK_RIGHT, &dialog));
            replaced = CursorOver(GetDlgItem(hDlg, IDC_LINK_LEFT));
            destroyedWithLink = CursorOver(GetDlgItem(hDlg, IDC_LINK_RIGHT));
            ASSERT_TRUE(IsLiveCursor(replaced));
            ASSERT_TRUE(IsLiveCursor(destroyedWithLink));
            EXPECT_NE(replaced, destroyedWithLink) << "each link has a copy of its own";

            // Replacing the cursor destroys the copy the link made for itself. The next call
            // replaces the arrow in turn, which must survive because it was handed in.
            replacedLink.SetLinkCursor(arrow);
            EXPECT_FALSE(IsLiveCursor(replaced));
            EXPECT_EQ(CursorOver(GetDlgItem(hDlg, IDC_LINK_LEFT)), arrow);
            // With no cursor at all the link leaves WM_SETCURSOR unhandled, so CursorOver reports
            // null.
            replacedLink.SetLinkCursor(nullptr);
            EXPECT_EQ(CursorOver(GetDlgItem(hDlg, IDC_LINK_LEFT)), nullptr);
            EXPECT_TRUE(IsLiveCursor(destroyedWithLink));
        });
        EXPECT_TRUE(IsLiveCursor(destroyedWithLink)) << "the window is gone, the link object is not";
    }
    EXPECT_FALSE(IsLiveCursor(destroyedWithLink));
    EXPECT_TRUE(IsLiveCursor(arrow)) << "a cursor handed in is shared, never destroyed";
}

TEST(HyperLinkErrors, TheBoxNamesEachWindowsCode)
{
    const std::wstring prefix = L"Unable to open hyperlink:\n\n";
    const struct {
        int code;
        // The text after the common prefix. The codes 1, 14, 25 and -7 have no text of their own
        // and expect the number itself in the message, including its sign.
        const wchar_t* text;
    } cases[] = {
        {0, L"The operating system is out\nof memory or resources."},
        {2, L"The specified file was not found."},
        {3, L"The specified path was not found."},
        {5, L"The operating system denied\naccess to the specified file."},
        {8, L"There was not enough memory to complete the operation."},
        {11, L"The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
        {26, L"A sharing violation occurred. "},
        {27, L"The filename association is\nincomplete or invalid."},
        {28, L"The DDE transaction could not\nbe completed because the request timed out."},
        {29, L"The DDE transaction failed."},
        {30, L"The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed."},
        {31, L"There is no application associated\nwith the given filename extension."},
        {32, L"The specified dynamic-link library was not found."},
        {1, L"Unknown Error (1) occurred."},
        {14, L"Unknown Error (14) occurred."},
        {25, L"Unknown Error (25) occurred."},
        {-7, L"Unknown Error (-7) occurred."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // A new recorder for each code, so the count of one box refers to this call and not to
        // earlier ones.
        MessageBoxRecorder boxes;
        CHyperLink::ReportOpenError(c.code);
        ASSERT_EQ(boxes.Texts().size(), 1u);
        // The comparison is exact: line breaks count, and so does the blank at the end of the text
        // for code 26.
        EXPECT_EQ(boxes.Texts()[0], prefix + c.text);
    }
}

TEST(HyperLinkFallback, PlacesTheTargetAsOneQuotedArgumentOrRefuses)
{
    const std::wstring page = L"C:\\Pages\\page one.htm";
    // The program part alone has 4 + 250 + 5 = 259 characters. Together with a target of 300 and
    // its quotes the line exceeds 560 characters, more than the buffer takes.
    const std::wstring longProgram = L"\"C:\\" + std::wstring(250, L'p') + L".exe\"";
    const struct {
        const wchar_t* name;
        std::wstring command;
        std::wstring target;
        // The command is cut at its placeholder, so the switches behind it are dropped, and the
        // quoted target is added after a blank. The blank that stood before the placeholder
        // remains, hence two blanks there and one without a placeholder. A final backslash is
        // doubled, because a single one would escape the closing quote.
        const wchar_t* expected;  // null: refused
    } cases[] = {
        {L"quoted placeholder between switches", L"\"C:\\Browser\\browser.exe\" -a -b \"%1\" -c -d", page,
         L"\"C:\\Browser\\browser.exe\" -a -b  \"C:\\Pages\\page one.htm\""},
        {L"bare placeholder", L"C:\\Browser\\browser.exe %1 -c", page,
         L"C:\\Browser\\browser.exe  \"C:\\Pages\\page one.htm\""},
        {L"no placeholder", L"\"C:\\Browser\\browser.exe\" -new", page,
         L"\"C:\\Browser\\browser.exe\" -new \"C:\\Pages\\page one.htm\""},
        {L"blanks and switches inside the target", L"browser.exe \"%1\"", L"http://host/a b -evil /x",
         L"browser.exe  \"http://host/a b -evil /x\""},
        {L"trailing backslash stays a backslash", L"browser.exe \"%1\"", L"C:\\Pages\\",
         L"browser.exe  \"C:\\Pages\\\\\""},
        {L"quote in the target", L"browser.exe \"%1\"", L"a\" -evil \"b", nullptr},
        {L"line break in the target", L"browser.exe \"%1\"", L"a\r\nb", nullptr},
        {L"target that is a switch", L"browser.exe \"%1\"", L"-evil", nullptr},
        {L"target that is a slash switch", L"browser.exe \"%1\"", L"/evil", nullptr},
        {L"placeholder inside a quoted text", L"browser.exe \"url=%1\"", page, nullptr},
        {L"does not fit", longProgram + L" \"%1\"", std::wstring(300, L'x'), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Left uninitialised, so the empty string expected after a refusal must have been written
        // by BuildBrowserCommand itself.
        wchar_t line[CHyperLink::kCommandChars];
        const BOOL built = CHyperLink::BuildBrowserCommand(c.command.c_str(), c.target.c_str(), line);
        if (c.expected == nullptr) {
            EXPECT_FALSE(built);
            EXPECT_STREQ(line, L"");
        } else {
            EXPECT_TRUE(built);
            EXPECT_STREQ(line, c.expected);
        }
    }
}

TEST(HyperLinkFallback, TheLongestLineThatFitsIsBuiltAndOneMoreCharacterIsRefused)
{
    // Command "b.exe" + blank + quotes around the target: 8 characters besides the target.
    wchar_t line[CHyperLink::kCommandChars];
    // The - 1 leaves room for the terminator. With 5 + 1 + 2 characters around it, the target
    // brings the line to exactly kCommandChars - 1; one more x would leave no place for the
    // terminator.
    const std::wstring fits(CHyperLink::kCommandChars - 1 - 8, L'x');
    EXPECT_TRUE(CHyperLink::BuildBrowserCommand(L"b.exe", fits.c_str(), line));
    EXPECT_EQ(wcslen(line), static_cast<size_t>(CHyperLink::kCommandChars - 1));
    EXPECT_FALSE(CHyperLink::BuildBrowserCommand(L"b.exe", (fits + L"x").c_str(), line));
}

TEST(HyperLinkFallback, RunsTheHtmOpenCommandWithTheTargetAsOneArgument)
{
    ProbeOutput probe;
    // The switch after the placeholder shows the cut in a real run: the probe must receive the
    // program, -first and the target, but not -last.
    const std::wstring command = L"\"" + ProbePath() + L"\" -first \"%1\" -last";
    ScopedHtmAssociation association(command.c_str());
    const std::wstring target = L"C:\\no such folder\\page -evil /x.larkdeck";
    // The fallback is reached only when the shell cannot open the target itself, so this must fail
    // first.
    ASSERT_LE(ShellExecuteCode(target), 32);

    EXPECT_GT(CHyperLink::OpenLink(target.c_str()), 31);
    const std::vector<std::wstring> arguments = SplitArguments(WaitForProbeLine(probe.Path()));
    // The target contains blanks and texts that look like switches. Three arguments mean that its
    // quotes kept it together; without them it would fall apart into several.
    ASSERT_EQ(arguments.size(), 3u);
    EXPECT_EQ(arguments[1], L"-first");
    EXPECT_EQ(arguments[2], target);
}

TEST(HyperLinkFallback, WhatCannotRunSafelyOrWholeReportsTheShellsCode)
{
    ProbeOutput probe;
    const std::wstring runProbe = L"\"" + ProbePath() + L"\" \"%1\"";
    // The 300 characters stand in the registered command itself, so this case fails while the
    // value is being read, before a command line is built.
    const std::wstring tooLongValue = L"\"" + ProbePath() + L"\" " + std::wstring(300, L'x') + L" \"%1\"";
    const struct {
        const wchar_t* name;
        const wchar_t* command;  // null: the class has no open command
        // The first target contains quotes, which BuildBrowserCommand refuses. The second has 11 +
        // 500 = 511 characters even before its quotes and the program are added.
        std::wstring target;
    } cases[] = {
        {L"hostile target", runProbe.c_str(), L"C:\\missing\\a\" \"C:\\windows\\notepad.exe"},
        {L"line longer than its buffer", runProbe.c_str(), L"C:\\missing\\" + std::wstring(500, L'y')},
        {L"command value longer than its buffer", tooLongValue.c_str(), L"C:\\missing\\page.larkdeck"},
        {L"no open command", nullptr, L"C:\\missing\\page.larkdeck"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedHtmAssociation association(c.command);
        // The shell is asked directly for the same target. OpenLink must then return this very
        // code, so a fallback that ends without starting anything does not replace it with one of
        // its own.
        const int shellCode = ShellExecuteCode(c.target);
        ASSERT_LE(shellCode, 32);
        EXPECT_EQ(CHyperLink::OpenLink(c.target.c_str()), shellCode);
    }
    // That nothing was started can only be shown by waiting: a probe started by mistake gets half
    // a second to write its file. One wait covers all the cases, because they share one output
    // file.
    Sleep(500);
    EXPECT_FALSE(probe.Written()) << "a refused command ran";
}

TEST(HyperLinkRegistry, ReadsADefaultValueThatFitsAndRefusesOneThatDoesNot)
{
    const struct {
        std::wstring value;
        // The value and its terminator must fit into kValueChars characters: kValueChars - 1 is
        // the longest readable length, and one more is refused.
        BOOL readable;
    } cases[] = {
        {L"htmlfile", TRUE},
        {std::wstring(CHyperLink::kValueChars - 1, L'v'), TRUE},
        {std::wstring(CHyperLink::kValueChars, L'v'), FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.size());
        HKEY key = nullptr;
        // Opens the key if it is already there, so each pass works on the same key with a new
        // handle and overwrites the previous value.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\LarkdeckTests\\Value", 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The size is in bytes and includes the terminator: htmlfile has 8 characters and is
        // stored as 18 bytes.
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(c.value.c_str()),
                       static_cast<DWORD>((c.value.size() + 1) * sizeof(wchar_t)));
        wchar_t out[CHyperLink::kValueChars];
        EXPECT_EQ(CHyperLink::ReadKeyDefaultValue(key, out), c.readable);
        // A value that does not fit gives an empty string and not its first part, so a cut-off
        // command cannot be taken for a whole one.
        EXPECT_EQ(std::wstring(out), c.readable ? c.value : L"");
        // The key was closed: a closed handle no longer reads.
        LONG size = 0;
        // ReadKeyDefaultValue takes over the handle and closes it whether or not the value fits,
        // so a caller must not use or close it afterwards.
        EXPECT_NE(RegQueryValueW(key, nullptr, nullptr, &size), ERROR_SUCCESS);
    }
    // Removes the parent key with everything below it, once all cases are done.
    SHDeleteKeyW(HKEY_CURRENT_USER, L"Software\\LarkdeckTests");
}

} // namespace
