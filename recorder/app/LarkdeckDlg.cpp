// The main window: creation, the state word and its captions, button enabling and message
// handling. Playback is in LarkdeckDlgPlayback.cpp, start-up and shutdown in
// LarkdeckDlgStartup.cpp.

#include "LarkdeckDlg.h"

#include <algorithm>
#include <cwchar>

#include "AboutDlg.h"
#include "CxGroupBox.h"
#include "LevelSliderMapping.h"
#include "Mp3Encoder.h"
#include "OsVersion.h"
#include "RecordingDeviceList.h"
#include "StartupHandover.h"
#include "Tunewell.h"
#include "Util.h"

using nsPlimsk::CUtil;

namespace {

const wchar_t kTitle[] = L"Larkdeck v1.0";
const int kProgramFolderLength = 1024;
// Room behind the program folder for "cfg.ini".
const int kCfgNameRoom = 50;

// The controls' places in client pixels before the panels exist.
const CRect kProgressRect(1, 5, 444, 25);
// Each button is 80 x 30 with 2 pixels between the two of a pair; the tops touch the progress
// slider's bottom edge at 25.
const CRect kRecordRect(40, 25, 120, 55);
const CRect kStopRecordRect(122, 25, 202, 55);
const CRect kPlayRect(262, 25, 342, 55);
const CRect kStopPlayRect(344, 25, 424, 55);
// The label sits this far below the transport buttons, 50 x 20; the path row starts 3
// pixels higher and each of its controls 5 pixels after the previous one.
const int kLabelGap = 8;
const int kLabelWidth = 50;
const int kLabelHeight = 20;
const int kRowGap = 5;
const int kPathWidth = 300;
const int kBrowseWidth = 30;
const int kGoToWidth = 40;
// The window's outer height is the path box's bottom plus this, and never less than 25.
const int kBottomMargin = 40;
const int kMinimumHeight = 25;

const DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

} // namespace

IMPLEMENT_DYNAMIC(CLarkdeckDlg, CDialog)

BEGIN_MESSAGE_MAP(CLarkdeckDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_WM_CTLCOLOR()
    ON_WM_DESTROY()
    ON_WM_SYSCOMMAND()
    ON_WM_SETCURSOR()
    ON_WM_LBUTTONDOWN()
    ON_BN_CLICKED(IDC_BROWSE, &CLarkdeckDlg::OnBrowse)
    ON_BN_CLICKED(IDC_RECORD, &CLarkdeckDlg::OnRecord)
    ON_BN_CLICKED(IDC_PLAY, &CLarkdeckDlg::OnPlay)
    ON_BN_CLICKED(IDC_STOP_RECORD, &CLarkdeckDlg::OnStopRecord)
    ON_BN_CLICKED(IDC_STOP_PLAY, &CLarkdeckDlg::OnStopPlay)
    ON_BN_CLICKED(IDC_GOTO_FOLDER, &CLarkdeckDlg::OnGoToFolder)
END_MESSAGE_MAP()

CLarkdeckDlg::CLarkdeckDlg()
    : CDialog(IDD, nullptr),
      m_programFolder(new wchar_t[kProgramFolderLength]()),
      m_pMixer(nullptr),
      m_state(0),
      m_pCaptureSession(nullptr),
      m_bReady(false),
      m_pMp3Encoder(nullptr),
      m_pDeviceList(nullptr),
      m_bClosing(false),
      m_bStopRecord(false),
      m_hRecordEvent(CreateEventW(nullptr, FALSE, TRUE, nullptr)),
      m_pWriteProbe(nullptr),
      m_pPlayer(nullptr),
      m_hIcon(::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME))),
      m_hCursor(nullptr),
      m_pRecordButton(nullptr),
      m_pStopRecordButton(nullptr),
      m_pPlayButton(nullptr),
      m_pStopPlayButton(nullptr),
      m_bRecordHandlerBusy(false),
      m_recordingNumber(0),
      m_droppedBytes(0),
      m_bTakeCreatedFile(false),
      m_bInApartment(false)
{
    // A stock font belongs to the system; the delete that CFont makes when it is destroyed does no
    // harm to it.
    m_font.Attach(GetStockObject(DEFAULT_GUI_FONT));
    CUtil::GetModulePath(m_programFolder.get(), kProgramFolderLength, nullptr);
    const size_t folderLength = wcslen(m_programFolder.get());
    const size_t cfgLength = folderLength + kCfgNameRoom;
    m_cfgPath.reset(new wchar_t[cfgLength]());
    // Plain copies: the room is counted above, and the bounded _s forms are missing from
    // Windows XP's C runtime.
    const wchar_t kCfgName[] = L"cfg.ini";
    wmemcpy(m_cfgPath.get(), m_programFolder.get(), folderLength);
    // The count is 8 characters, the seven of the name and its terminating zero, so the copy also
    // ends the string.
    wmemcpy(m_cfgPath.get() + folderLength, kCfgName, sizeof kCfgName / sizeof kCfgName[0]);
}

CLarkdeckDlg::~CLarkdeckDlg()
{
    // Only when the window never opened; OnDestroy closes it otherwise.
    if (m_hRecordEvent)
        CloseHandle(m_hRecordEvent);
}

// Order matters here: the controls must exist before the window's height can be derived from the
// path box, and the start-up handover before the worker that is given it. The panels are not built
// here but on timer 0, and until then the controls sit at their first places.
BOOL CLarkdeckDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(kTitle);

    g_osVersion = OSVERSIONINFOW();
    // GetVersionExW fails unless the structure's size is filled in first.
    g_osVersion.dwOSVersionInfoSize = sizeof(g_osVersion);
    GetVersionExW(&g_osVersion);

    AddAboutMenuItem();

    m_hCursor = ::LoadCursorW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDC_RECORDER_CURSOR));
    // This changes the window class, so it reaches other windows of that class in the process too.
    // OnSetCursor sets the same cursor for this window; without the resource both leave the usual
    // one.
    if (m_hCursor)
        SetClassLongPtrW(m_hWnd, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(m_hCursor));

    CRect windowRect;
    GetWindowRect(&windowRect);
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    CreateControls();

    // Position and width stay as the template gave them; only the height is replaced, by 123 with
    // the first layout (path box bottom 83 plus 40).
    MoveWindow(windowRect.left, windowRect.top, windowRect.Width(), HeightForPathRow());

    // The recording graph is built, run and released on this thread, and the player lives
    // here: they need an apartment for as long as the window exists, whatever the panels do.
    m_bInApartment = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));

    auto deviceList = std::make_unique<CRecordingDeviceList>(m_hWnd);
    // The plain pointer has to be taken before the move below empties deviceList; it stays valid
    // only as long as the handover keeps the list.
    m_pDeviceList = deviceList.get();
    m_startup = std::make_shared<CStartupHandover>(m_hWnd, m_programFolder.get(), m_cfgPath.get(),
                                                   std::move(deviceList));
    m_pMp3Encoder = new CMp3Encoder();
    StartStartupWorker();
    m_pPlayer = new CTunewell();
    return TRUE;
}

void CLarkdeckDlg::AddAboutMenuItem()
{
    wchar_t about[128] = {};
    // A missing or empty string leaves the system menu as it was, without even the separator.
    if (!::LoadStringW(AfxGetResourceHandle(), IDS_ABOUTBOX, about, static_cast<int>(std::size(about))) || !*about)
        return;
    CMenu* systemMenu = GetSystemMenu(FALSE);
    if (!systemMenu)
        return;
    systemMenu->AppendMenu(MF_SEPARATOR);
    // OnSysCommand clears the low four bits of a command before comparing, so IDM_ABOUTBOX must
    // have them clear to be recognised.
    systemMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, about);
}

// The button object is allocated on the heap and handed to the caller, which keeps the pointer;
// the window becomes a child of this dialog.
CButton* CLarkdeckDlg::CreateTransportButton(LPCTSTR caption, DWORD style, const CRect& rect, UINT id)
{
    CButton* button = new CButton();
    button->Create(caption, style, rect, this, id);
    button->SetFont(&m_font, TRUE);
    return button;
}

// Places the row of path controls by chaining: each rectangle is derived from the one before it,
// so moving the Record button or widening the label shifts everything that follows.
void CLarkdeckDlg::CreateControls()
{
    m_progress.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_AUTOTICKS, kProgressRect, this, IDC_PLAY_PROGRESS);
    m_progress.SetFont(&m_font, TRUE);
    m_pRecordButton = CreateTransportButton(L"录音", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                                            kRecordRect, IDC_RECORD);
    m_pStopRecordButton = CreateTransportButton(L"停止", kButtonStyle, kStopRecordRect, IDC_STOP_RECORD);
    m_pPlayButton = CreateTransportButton(L"播放", kButtonStyle, kPlayRect, IDC_PLAY);
    m_pStopPlayButton = CreateTransportButton(L"停止", kButtonStyle, kStopPlayRect, IDC_STOP_PLAY);

    CRect recordRect;
    m_pRecordButton->GetWindowRect(&recordRect);
    ScreenToClient(&recordRect);
    // With the Record button's bottom at 55 the label spans 1 to 51 across and 63 to 83 down.
    const CRect labelRect(1, recordRect.bottom + kLabelGap, 1 + kLabelWidth, recordRect.bottom + kLabelGap + kLabelHeight);
    m_saveLabel.Create(L"保存到:", WS_CHILD | WS_VISIBLE, labelRect, this);
    m_saveLabel.SetFont(&m_font, TRUE);

    // Continuing the example, the box spans 56 to 356 across and 60 to 83 down; the browse button
    // then starts at 361 and the last button at 396.
    CRect pathRect(labelRect.right + kRowGap, labelRect.top - 3, labelRect.right + kRowGap + kPathWidth, labelRect.bottom);
    m_pathEdit.CreateEx(WS_EX_CLIENTEDGE | WS_EX_NOPARENTNOTIFY, L"Edit", L"ERTDFSDF",
                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, pathRect, this, IDC_SAVE_PATH);
    m_pathEdit.SetFont(&m_font, TRUE);
    // Wine's edit control counts its initial text as a change: a close before the start-up
    // worker's proposal would then save the placeholder as a path the user typed.
    m_pathEdit.SendMessage(EM_SETMODIFY, FALSE);

    CRect browseRect(pathRect.right + kRowGap, pathRect.top, pathRect.right + kRowGap + kBrowseWidth, pathRect.bottom);
    m_browseButton.Create(L"...", kButtonStyle, browseRect, this, IDC_BROWSE);
    m_browseButton.SetFont(&m_font, TRUE);
    CRect goToRect(browseRect.right + kRowGap, pathRect.top, browseRect.right + kRowGap + kGoToWidth, pathRect.bottom);
    m_goToButton.Create(L"转到", kButtonStyle, goToRect, this, IDC_GOTO_FOLDER);
    m_goToButton.SetFont(&m_font, TRUE);

    m_progress.SetRange(0, 100, FALSE);
    m_progress.SetPos(0);
}

// Compares the old and new words bit by bit and refreshes only the buttons whose rule reads a
// changed bit. Going from playing to play-stopped, for example, refreshes Record, the playback
// Stop button and Play. Setting the same word again touches nothing.
void CLarkdeckDlg::SetState(int state)
{
    const int old = m_state;
    // Stored before any refresh, because EnableForState reads m_state and would otherwise judge
    // the buttons by the old word.
    m_state = state;
    if (old == state)
        return;
    const int changed = old ^ state;
    if (changed & (STATE_RECORDING | STATE_RECORD_STOPPED)) {
        RefreshButtonState(m_pStopRecordButton);
        RefreshButtonState(m_pPlayButton);
    }
    if (changed & (STATE_PLAYING | STATE_PLAY_PAUSED)) {
        RefreshButtonState(m_pRecordButton);
        RefreshButtonState(m_pStopPlayButton);
    }
    if (changed & STATE_PLAY_STOPPED) {
        RefreshButtonState(m_pRecordButton);
        RefreshButtonState(m_pPlayButton);
    }
    ShowStateCaptions();
}

// Within each group the first set bit of running, paused and stopped wins. A group with no bit set
// leaves its button's caption as it was. The toggling buttons name what a press will do next, so
// Record reads as pause while recording runs.
void CLarkdeckDlg::ShowStateCaptions()
{
    CString title = kTitle;
    if (m_state & STATE_RECORDING) {
        title = CString(L"录音中... ") + kTitle;
        m_pRecordButton->SetWindowText(L"暂停");
    } else if (m_state & STATE_RECORD_PAUSED) {
        title = CString(L"录音已暂停 ") + kTitle;
        m_pRecordButton->SetWindowText(L"录音");
    } else if (m_state & STATE_RECORD_STOPPED) {
        title = CString(L"录音已停止 ") + kTitle;
        m_pRecordButton->SetWindowText(L"录音");
    }
    // Comes after the recording group so that playback's title replaces the recording one when
    // bits of both are set.
    if (m_state & STATE_PLAYING) {
        title = CString(L"播放中... ") + kTitle;
        m_pPlayButton->SetWindowText(L"暂停");
    } else if (m_state & STATE_PLAY_PAUSED) {
        title = CString(L"播放已暂停 ") + kTitle;
        m_pPlayButton->SetWindowText(L"播放");
    } else if (m_state & STATE_PLAY_STOPPED) {
        title = CString(L"播放已停止 ") + kTitle;
        m_pPlayButton->SetWindowText(L"播放");
    }
    SetWindowText(title);
}

LRESULT CLarkdeckDlg::RefreshButtonState(CButton* button)
{
    // A button that has no object or no window yet is skipped with 0.
    if (!button || !button->m_hWnd)
        return 0;
    const HDC dc = ::GetDC(button->m_hWnd);
    // MFC's own form of the colour request: window, device context and control type travel in one
    // structure. It may live on the stack because WindowProc handles it before returning.
    AFX_CTLCOLOR request = {button->m_hWnd, dc, CTLCOLOR_BTN};
    const LRESULT result = WindowProc(WM_CTLCOLOR, 0, reinterpret_cast<LPARAM>(&request));
    ::ReleaseDC(button->m_hWnd, dc);
    return result;
}

HBRUSH CLarkdeckDlg::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    // Enabling is tied to painting: whenever a button asks for its colours, its state is brought
    // into line first. EnableWindow sends no WM_ENABLE when nothing changes, so this does not set
    // off endless repainting.
    if (nCtlColor == CTLCOLOR_BTN && pWnd)
        EnableForState(pWnd);
    return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

// Recording and playback shut each other out. With recording paused, Record and its Stop are
// enabled while Play and its Stop are disabled; in state 0 only Record and Play are enabled. Other
// buttons are left alone.
void CLarkdeckDlg::EnableForState(CWnd* button)
{
    // Handles are compared, not object pointers, since MFC may pass a temporary CWnd. The null
    // tests cover colour requests that arrive while the buttons are still being created.
    const HWND window = button->m_hWnd;
    const int s = m_state;
    if (m_pRecordButton && window == m_pRecordButton->m_hWnd)
        button->EnableWindow(!(s & (STATE_PLAYING | STATE_PLAY_PAUSED)));
    else if (m_pStopRecordButton && window == m_pStopRecordButton->m_hWnd)
        button->EnableWindow((s & (STATE_RECORDING | STATE_RECORD_PAUSED)) != 0);
    else if (m_pPlayButton && window == m_pPlayButton->m_hWnd)
        button->EnableWindow(!(s & (STATE_RECORDING | STATE_RECORD_PAUSED)));
    else if (m_pStopPlayButton && window == m_pStopPlayButton->m_hWnd)
        button->EnableWindow((s & (STATE_PLAYING | STATE_PLAY_PAUSED)) != 0);
}

// Takes these messages before the message map sees them. Timers still go on to the base class
// afterwards, while scrolling, start-up and failure messages end here.
LRESULT CLarkdeckDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        if (wParam == TIMER_BUILD_PANELS)
            BuildDevicePanels();
        else if (wParam == TIMER_PLAY_PROGRESS)
            UpdatePlayProgress();
        break;
    case WM_HSCROLL:
        // For a slider, lParam carries the slider's window handle, which is how the right panel is
        // found.
        return OnLevelSliderScroll(reinterpret_cast<HWND>(lParam));
    case CStartupHandover::WM_STARTUP_PATH:
        OnStartupPath();
        return 0;
    case CStartupHandover::WM_STARTUP_DONE:
        OnStartupDone();
        return 0;
    case WM_RECORDING_FAILED:
        // The number lets the handler tell a late report about an earlier recording from one about
        // the current one.
        OnRecordingFailed(static_cast<int>(wParam));
        return 0;
    default:
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

// Moves the focus on Tab by hand, because the base call below leaves out the dialog's own key
// handling. The key is swallowed even when there is no next control.
BOOL CLarkdeckDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_TAB) {
        CWnd* next = GetNextDlgTabItem(GetFocus());
        if (next)
            next->SetFocus();
        return TRUE;
    }
    // The plain window's filter, not the dialog's: no dialog keyboard interface (Enter,
    // Esc, arrow keys).
    return CWnd::PreTranslateMessage(pMsg);
}

void CLarkdeckDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    // Windows uses the low four bits of a system command internally, so they are masked off before
    // comparing.
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
        return;
    }
    CDialog::OnSysCommand(nID, lParam);
}

BOOL CLarkdeckDlg::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    if (m_hCursor) {
        ::SetCursor(m_hCursor);
        // TRUE ends the processing. Child controls ask their parent first, so the cursor shows
        // over most of them as well.
        return TRUE;
    }
    return CDialog::OnSetCursor(pWnd, nHitTest, message);
}

void CLarkdeckDlg::OnLButtonDown(UINT nFlags, CPoint point)
{
    // SC_MOVE with HTCAPTION: a press on any free spot drags the window.
    SendMessage(WM_SYSCOMMAND, 0xF012, 0);
    // Reached only when the drag is over, since the move command runs its own loop until the
    // button is released.
    CDialog::OnLButtonDown(nFlags, point);
}

// Draws the icon by hand only while the window is minimised; otherwise the dialog paints itself.
void CLarkdeckDlg::OnPaint()
{
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    // Constructing this object also validates the window's update region; without that WM_PAINT
    // would keep coming.
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    CRect client;
    GetClientRect(&client);
    // Centres the icon, rounding up: a 37-pixel client and a 32-pixel icon give 3.
    const int x = (client.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CLarkdeckDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}

// Stacks one panel per device record from the top of the client area, then shifts the other
// controls down by the total height. With no records the offset stays 0 and the window still
// becomes ready.
void CLarkdeckDlg::BuildDevicePanels()
{
    // Timers repeat, so this one is stopped first; a second run would build the panels again.
    KillTimer(TIMER_BUILD_PANELS);
    CRect client;
    GetClientRect(&client);
    int offset = 0;
    // The check box of a panel lies across its frame's top line, 2 pixels above the frame.
    CRect reference(10, 0, 25, 15);
    for (const auto& record : m_pDeviceList->records) {
        const CRect frame(client.left + 1, client.top + offset + 2, client.right - 7, client.top + 100);
        CxGroupBox* panel = new CxGroupBox(frame, m_hWnd);
        panel->ShowWindow(SW_SHOWNORMAL);
        panel->CreateChildren(*record, reference);
        CRect panelClient;
        panel->GetClientRect(&panelClient);
        // Measured after CreateChildren, so any resizing done there counts. A client height of 60
        // gives a step of 62: the next frame starts at 64 and its check box at 62, still 2 pixels
        // above.
        const int step = panelClient.Height() + 2;
        offset += step;
        reference.OffsetRect(0, step);
        m_groupBoxes.push_back(panel);
    }
    MoveControlsDown(offset);
    m_bReady = true;
    // Must come before SetFocus, because a disabled window cannot take the focus.
    m_pRecordButton->EnableWindow(TRUE);
    m_pRecordButton->SetFocus();
}

// Shifts all controls by the same distance, which keeps their spacing, and then makes the window
// taller to match.
void CLarkdeckDlg::MoveControlsDown(int offset)
{
    CWnd* const controls[] = {&m_progress, m_pRecordButton, m_pStopRecordButton, m_pPlayButton, m_pStopPlayButton,
                              &m_saveLabel, &m_pathEdit, &m_browseButton, &m_goToButton};
    for (CWnd* control : controls) {
        CRect rect;
        control->GetWindowRect(&rect);
        ScreenToClient(&rect);
        // The zero width and height are ignored because of SWP_NOSIZE. SWP_NOZORDER keeps the
        // stacking order, which is also the Tab order.
        control->SetWindowPos(nullptr, rect.left, rect.top + offset, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    CRect windowRect;
    GetWindowRect(&windowRect);
    // Has to follow the loop, as the height is read from the path box's new place: an offset of 62
    // moves its bottom from 83 to 145 and gives 185.
    SetWindowPos(nullptr, 0, 0, windowRect.Width(), HeightForPathRow(), SWP_NOMOVE | SWP_NOZORDER);
}

int CLarkdeckDlg::HeightForPathRow()
{
    CRect pathRect;
    m_pathEdit.GetWindowRect(&pathRect);
    ScreenToClient(&pathRect);
    // A client coordinate is used for an outer height, so the 40 pixels also have to hold the
    // title bar and borders.
    return std::max(kMinimumHeight, static_cast<int>(pathRect.bottom) + kBottomMargin);
}

// Finds the panel that owns the moved slider and passes the new level to that panel's controller.
// Handles that match no panel, and panels without a controller or a current item, are ignored.
LRESULT CLarkdeckDlg::OnLevelSliderScroll(HWND slider)
{
    // The progress slider only shows where playback is: it cannot seek.
    if (slider == m_progress.m_hWnd)
        return 1;
    const auto panel = std::find_if(m_groupBoxes.begin(), m_groupBoxes.end(),
                                    [slider](CxGroupBox* box) { return box->levelSlider.m_hWnd == slider; });
    if (panel == m_groupBoxes.end())
        return 1;
    CInputVolumeController* controller = (*panel)->controller.get();
    if (!controller || !controller->current)
        return 1;
    const int position = (*panel)->levelSlider.GetPos();
    // The conversion takes the system class as well as the current item, so one slider position
    // need not mean the same level everywhere.
    controller->SetLevel(controller->current,
                         LevelForSliderPosition(controller->osClass, *controller->current, position));
    return 1;
}
