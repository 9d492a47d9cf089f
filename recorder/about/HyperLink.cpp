/*
 * Turns a static control into a clickable link and opens its target through Windows, with a
 * registry-based browser launch as the second attempt. PreSubclassWindow prepares text, font,
 * size, cursor and tooltip when the control is attached; a setter called before that just stores
 * its value. Mouse moves and clicks change the hover and visited flags, which CtlColor turns into
 * a text colour at the next repaint. A click runs OpenLink, and a result above 32 means success
 * along the whole path, while lower values end up in ReportOpenError. Text for the fallback
 * command is checked, quoted and converted to ANSI before anything is launched.
 */
#include "HyperLink.h"

#include <shellapi.h>

#include <string>
#include <vector>

namespace {

// AddTool and UpdateTipText must use the same id, or a new target would not reach the existing
// tooltip.
const UINT_PTR kToolId = 1;
const int kHandCursorId = 106;

// The texts of the Windows codes that ShellExecuteW and WinExec return.
const wchar_t* ErrorText(int nErrorCode)
{
    // A code missing here gives null, which makes ReportOpenError show the number instead.
    switch (nErrorCode) {
    case 0: return L"The operating system is out\nof memory or resources.";
    case ERROR_FILE_NOT_FOUND: return L"The specified file was not found.";
    case ERROR_PATH_NOT_FOUND: return L"The specified path was not found.";
    case SE_ERR_ACCESSDENIED: return L"The operating system denied\naccess to the specified file.";
    case SE_ERR_OOM: return L"There was not enough memory to complete the operation.";
    case ERROR_BAD_FORMAT: return L"The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
    case SE_ERR_SHARE: return L"A sharing violation occurred. ";
    case SE_ERR_ASSOCINCOMPLETE: return L"The filename association is\nincomplete or invalid.";
    case SE_ERR_DDETIMEOUT: return L"The DDE transaction could not\nbe completed because the request timed out.";
    case SE_ERR_DDEFAIL: return L"The DDE transaction failed.";
    case SE_ERR_DDEBUSY:
        return L"The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed.";
    case SE_ERR_NOASSOC: return L"There is no application associated\nwith the given filename extension.";
    case SE_ERR_DLLNOTFOUND: return L"The specified dynamic-link library was not found.";
    default: return nullptr;
    }
}

// A target that the command line would read as more than one plain argument.
bool IsUnsafeTarget(const std::wstring& target)
{
    // Just the first character can make a switch: "-k" and "/k" are refused, "a-k" passes.
    if (!target.empty() && (target[0] == L'-' || target[0] == L'/'))
        return true;
    for (wchar_t ch : target)
        if (ch == L'"' || ch < 0x20 || ch == 0x7F)
            return true;
    return false;
}

// An odd number of quotes means the text ends inside a quoted part. For example, "C:\b.exe" with
// both quotes counts 2 and is closed; with the opening quote alone it counts 1 and is open.
bool HasOpenQuote(const std::wstring& text)
{
    size_t quotes = 0;
    for (wchar_t ch : text)
        quotes += ch == L'"';
    return quotes % 2 != 0;
}

// The target between quotes; backslashes before the closing quote are doubled so that they
// stay backslashes for the program's argument parser.
std::wstring QuotedArgument(const std::wstring& target)
{
    size_t trailing = 0;
    while (trailing < target.size() && target[target.size() - 1 - trailing] == L'\\')
        ++trailing;
    return L"\"" + target + std::wstring(trailing, L'\\') + L"\"";
}

// The line in the ANSI code page, as WinExec takes it; empty when a character has no exact
// counterpart there (a best-fit stand-in could be a quote). UTF-8 holds every character.
std::string ToAnsi(const wchar_t* line)
{
    // For UTF-8, WideCharToMultiByte fails when given the best-fit flag or a used-default pointer,
    // so both are left out in that case.
    const bool utf8 = ::GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    // The length -1 makes the count include the terminator, so the converted buffer can be read as
    // a C string below.
    const int size = ::WideCharToMultiByte(CP_ACP, flags, line, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return std::string();
    std::vector<char> ansi(static_cast<size_t>(size));
    BOOL usedDefault = FALSE;
    ::WideCharToMultiByte(CP_ACP, flags, line, -1, ansi.data(), size, nullptr, utf8 ? nullptr : &usedDefault);
    return usedDefault ? std::string() : std::string(ansi.data());
}

BOOL ReadClassesRootValue(const wchar_t* keyName, wchar_t (&out)[CHyperLink::kValueChars])
{
    // ReadKeyDefaultValue closes the opened key, so there is no close here. When the key cannot be
    // opened, out is left as the caller initialised it.
    HKEY hKey = nullptr;
    if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
        return FALSE;
    return CHyperLink::ReadKeyDefaultValue(hKey, out);
}

} // namespace

// The reflected entries bring the click notice and the colour request, which Windows sends to the
// parent, back to this control, so a dialog needs no handlers for its links.
BEGIN_MESSAGE_MAP(CHyperLink, CStatic)
    ON_CONTROL_REFLECT(STN_CLICKED, &CHyperLink::OnClicked)
    ON_WM_CTLCOLOR_REFLECT()
    ON_WM_SETCURSOR()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CHyperLink::CHyperLink()
    : m_crLinkColour(RGB(0, 0, 238)), m_crVisitedColour(RGB(85, 26, 139)),
      m_crHoverColour(::GetSysColor(COLOR_BTNHIGHLIGHT)), m_bOverControl(FALSE), m_bVisited(FALSE),
      m_bUnderline(TRUE), m_bAdjustToFit(TRUE), m_hLinkCursor(nullptr), m_bOwnsCursor(FALSE)
{
}

CHyperLink::~CHyperLink()
{
    m_Font.DeleteObject();
    if (m_ToolTip.m_hWnd != nullptr)
        m_ToolTip.DestroyWindow();
    DestroyOwnCursor();
}

void CHyperLink::DestroyOwnCursor()
{
    // A cursor handed in through SetLinkCursor is just forgotten; destroying it would take it from
    // its other users.
    if (m_bOwnsCursor && m_hLinkCursor != nullptr)
        ::DestroyCursor(m_hLinkCursor);
    m_hLinkCursor = nullptr;
    m_bOwnsCursor = FALSE;
}

CString CHyperLink::TipText() const
{
    return m_strURL.Left(kMaxTipChars);
}

void CHyperLink::PreSubclassWindow()
{
    // Without SS_NOTIFY a static neither reports clicks nor receives mouse messages, so clicking
    // and hovering would both stop working.
    ModifyStyle(0, SS_NOTIFY);
    // Target and caption stand in for each other: a static with no target set opens its own
    // caption, and one with no caption shows its target.
    if (m_strURL.IsEmpty())
        GetWindowText(m_strURL);
    CString text;
    GetWindowText(text);
    if (text.IsEmpty())
        SetWindowText(m_strURL);

    // A static without a font of its own draws with the system font; the GUI font stands
    // in for it here.
    HFONT base = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    if (base == nullptr)
        base = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    // The link font is a copy of the control's font with the underline set, so face and size still
    // follow the dialog.
    LOGFONTW logFont = {};
    ::GetObjectW(base, sizeof(logFont), &logFont);
    logFont.lfUnderline = static_cast<BYTE>(m_bUnderline);
    m_Font.CreateFontIndirect(&logFont);
    SetFont(&m_Font, TRUE);

    // The font has to exist by now because the text is measured with it, and the tooltip area
    // below is taken from the fitted window.
    FitToText();
    LoadHandCursor();

    m_ToolTip.Create(this);
    CRect rect;
    GetClientRect(rect);
    m_ToolTip.AddTool(this, TipText(), rect, kToolId);

    CStatic::PreSubclassWindow();
}

void CHyperLink::SetLinkUrl(const CString& strUrl)
{
    m_strURL = strUrl;
    if (m_hWnd == nullptr)
        return;
    FitToText();
    m_ToolTip.UpdateTipText(TipText(), this, kToolId);
}

void CHyperLink::SetLinkColours(COLORREF crLinkColour, COLORREF crVisitedColour, COLORREF crHoverColour)
{
    m_crLinkColour = crLinkColour;
    m_crVisitedColour = crVisitedColour;
    m_crHoverColour = crHoverColour;
    if (m_hWnd != nullptr)
        Invalidate();
}

void CHyperLink::SetLinkCursor(HCURSOR hCursor)
{
    // Frees a cursor loaded by LoadHandCursor before its handle is overwritten. Ownership ends up
    // cleared, so the new cursor is not destroyed later.
    DestroyOwnCursor();
    m_hLinkCursor = hCursor;
}

void CHyperLink::LoadHandCursor()
{
    // A cursor set before the control was attached is kept.
    if (m_hLinkCursor != nullptr)
        return;
    wchar_t path[MAX_PATH] = {};
    const std::wstring name = L"\\winhlp32.exe";
    const UINT length = ::GetWindowsDirectoryW(path, MAX_PATH);
    // The name has 13 characters, so "C:\Windows" gives 10 + 13 = 23 and fits. A sum of 260 is
    // refused, since it would leave no room for the terminator.
    if (length == 0 || length + name.size() >= MAX_PATH)
        return;
    wcscat(path, name.c_str());
    // Only its resources are wanted: loaded as data, a help program of the other bitness
    // serves as well and none of its code runs.
    const HMODULE module = ::LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr)
        return;
    // A private cursor of the control's own: a shared one (LoadCursor) would stay behind
    // with every load of the module.
    m_hLinkCursor = static_cast<HCURSOR>(
        ::LoadImageW(module, MAKEINTRESOURCEW(kHandCursorId), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
    m_bOwnsCursor = m_hLinkCursor != nullptr;
    ::FreeLibrary(module);
}

void CHyperLink::FitToText()
{
    if (m_hWnd == nullptr || !m_bAdjustToFit)
        return;
    // A child window is positioned in its parent's client coordinates, so the screen rectangle is
    // converted before it goes to SetWindowPos.
    CRect rect;
    GetWindowRect(rect);
    if (CWnd* parent = GetParent())
        parent->ScreenToClient(rect);

    CString text;
    GetWindowText(text);
    CSize extent;
    {
        CClientDC dc(this);
        // A fresh DC holds the system font; measuring with that would give the wrong size for the
        // underlined font.
        CFont* old = dc.SelectObject(&m_Font);
        extent = dc.GetTextExtent(text);
        dc.SelectObject(old);
    }

    const DWORD style = GetStyle();
    if (style & SS_CENTERIMAGE) {
        // Trimming both edges equally keeps the text where it was: a height of 20 with text of 12
        // gives dy = 4, taken off top and bottom. Text larger than the window makes the difference
        // negative and the window grows.
        const int dy = (rect.Height() - extent.cy) / 2;
        rect.top += dy;
        rect.bottom -= dy;
    } else {
        rect.bottom = rect.top + extent.cy;
    }
    if (style & SS_CENTER) {
        const int dx = (rect.Width() - extent.cx) / 2;
        rect.left += dx;
        rect.right -= dx;
    } else if (style & SS_RIGHT) {
        // The edge that the text is aligned to stays put, so the visible text does not shift when
        // the window is fitted.
        rect.left = rect.right - extent.cx;
    } else {
        rect.right = rect.left + extent.cx;
    }
    SetWindowPos(nullptr, rect.left, rect.top, rect.Width(), rect.Height(), SWP_NOZORDER);
}

BOOL CHyperLink::PreTranslateMessage(MSG* pMsg)
{
    // The tooltip learns of mouse movement through these relayed messages. The check covers
    // messages that arrive before the tooltip is created.
    if (m_ToolTip.m_hWnd != nullptr)
        m_ToolTip.RelayEvent(pMsg);
    return CStatic::PreTranslateMessage(pMsg);
}

void CHyperLink::OnClicked()
{
    // CtlColor puts hover before visited, so the flag is cleared first to let the repaint show the
    // visited colour. The next mouse move sets it again.
    m_bOverControl = FALSE;
    const int result = OpenLink(m_strURL);
    m_bVisited = result > 32;
    if (m_bVisited) {
        if (m_hWnd != nullptr)
            Invalidate();
    } else {
        ::MessageBeep(MB_ICONEXCLAMATION);
        ReportOpenError(result);
    }
}

HBRUSH CHyperLink::CtlColor(CDC* pDC, UINT)
{
    if (m_bOverControl)
        pDC->SetTextColor(m_crHoverColour);
    else if (m_bVisited)
        pDC->SetTextColor(m_crVisitedColour);
    else
        pDC->SetTextColor(m_crLinkColour);
    pDC->SetBkMode(TRANSPARENT);
    // The hollow brush leaves the background to the parent; a dialog that answers the colour
    // request itself may replace it.
    return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}

BOOL CHyperLink::OnSetCursor(CWnd*, UINT, UINT)
{
    if (m_hLinkCursor == nullptr)
        return FALSE;
    ::SetCursor(m_hLinkCursor);
    return TRUE;
}

void CHyperLink::OnMouseMove(UINT nFlags, CPoint point)
{
    CStatic::OnMouseMove(nFlags, point);
    // While hovering, the control holds the mouse capture and so also gets moves outside its
    // window; such a point, for example x = -1, is how leaving is noticed.
    if (m_bOverControl) {
        CRect rect;
        GetClientRect(rect);
        if (!rect.PtInRect(point)) {
            m_bOverControl = FALSE;
            ::ReleaseCapture();
            RedrawWindow();
        }
    } else {
        // The flag is set before the redraw because the redraw asks CtlColor for the colour at
        // once.
        m_bOverControl = TRUE;
        RedrawWindow();
        SetCapture();
    }
}

int CHyperLink::OpenLink(const wchar_t* target)
{
    const HINSTANCE result = ::ShellExecuteW(nullptr, L"open", target, nullptr, nullptr, SW_SHOW);
    const int code = static_cast<int>(reinterpret_cast<INT_PTR>(result));
    // The handle is compared at full width, as ShellExecuteW defines success by the value itself
    // and not by a valid module.
    if (reinterpret_cast<UINT_PTR>(result) > 32)
        return code;
    return OpenWithBrowserAssociation(target, code);
}

// The browser behind the ".htm" association, for targets that Windows itself could not open.
int CHyperLink::OpenWithBrowserAssociation(const wchar_t* target, int nShellCode)
{
    // The default value of ".htm" names a class, such as htmlfile, and the command is then read
    // from htmlfile\shell\open\command. Failures up to the launch return the shell's own code, so
    // the user sees the first error; once WinExec runs, its result replaces that code.
    wchar_t className[kValueChars] = {};
    if (!ReadClassesRootValue(L".htm", className))
        return nShellCode;
    const std::wstring commandKey = std::wstring(className) + L"\\shell\\open\\command";
    wchar_t command[kValueChars] = {};
    if (!ReadClassesRootValue(commandKey.c_str(), command))
        return nShellCode;
    wchar_t line[kCommandChars] = {};
    if (!BuildBrowserCommand(command, target, line))
        return nShellCode;
    const std::string ansiLine = ToAnsi(line);
    if (ansiLine.empty())
        return nShellCode;
    return static_cast<int>(::WinExec(ansiLine.c_str(), SW_SHOW));
}

BOOL CHyperLink::BuildBrowserCommand(const wchar_t* command, const wchar_t* target, wchar_t (&line)[kCommandChars])
{
    line[0] = L'\0';
    const std::wstring text = command;
    if (IsUnsafeTarget(target))
        return FALSE;
    // The quoted form is searched first. A bare search would stop after the placeholder's opening
    // quote, and HasOpenQuote would then refuse an ordinary command.
    size_t cut = text.find(L"\"%1\"");
    if (cut == std::wstring::npos)
        cut = text.find(L"%1");
    // With no placeholder, cut is npos and substr returns the whole command.
    const std::wstring head = text.substr(0, cut);
    if (HasOpenQuote(head))
        return FALSE;
    const std::wstring result = head + L" " + QuotedArgument(target);
    // At most 519 characters pass, which leaves room for the terminator in the 520 of line and
    // makes the copy below fit.
    if (result.size() >= static_cast<size_t>(kCommandChars))
        return FALSE;
    wcscpy(line, result.c_str());
    return TRUE;
}

BOOL CHyperLink::ReadKeyDefaultValue(HKEY hKey, wchar_t (&out)[kValueChars])
{
    // The size is in bytes, not characters: 260 wide characters are 520 bytes.
    LONG size = static_cast<LONG>(sizeof(out));
    const LONG error = ::RegQueryValueW(hKey, nullptr, out, &size);
    ::RegCloseKey(hKey);
    // A value that fills the buffer without its terminator is cut, not read.
    if (error != ERROR_SUCCESS || wmemchr(out, L'\0', kValueChars) == nullptr) {
        out[0] = L'\0';
        return FALSE;
    }
    return TRUE;
}

void CHyperLink::ReportOpenError(int nErrorCode)
{
    CString text = L"Unable to open hyperlink:\n\n";
    if (const wchar_t* known = ErrorText(nErrorCode))
        text += known;
    else
        text.AppendFormat(L"Unknown Error (%d) occurred.", nErrorCode);
    AfxMessageBox(text, MB_ICONEXCLAMATION | MB_OK);
}
