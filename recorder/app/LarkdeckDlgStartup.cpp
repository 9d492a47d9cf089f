// The two ends of the main window's life: the start-up worker, which proposes the output path
// and scans the recording devices, and OnDestroy, which ends a recording, saves a changed
// output path into "cfg.ini" and releases the recorder objects in order.

#include "LarkdeckDlg.h"

#include <strmif.h>

#include <memory>

#include "CaptureEndpointSetup.h"
#include "CxGroupBox.h"
#include "DSCaptureSession.h"
#include "Mp3Encoder.h"
#include "NsLock.h"
#include "OsVersion.h"
#include "RecordConfig.h"
#include "RecordingDeviceList.h"
#include "StartupHandover.h"
#include "StereoMixSetup.h"
#include "Tunewell.h"
#include "Util.h"

using nsPlimsk::CUtil;

namespace {

const UINT kBuildPanelsDelay = 200;
// How long closing the window waits for a start-up worker still at work (its window is
// already hidden by then).
const DWORD kStartupWorkerWait = 10000;
// Characters OnDestroy reads from the path box, and the folder buffer for them.
const int kSavedPathLength = 260;

} // namespace

void CLarkdeckDlg::StartStartupWorker()
{
    auto* param = new std::shared_ptr<CStartupHandover>(m_startup);
    m_startupThread.reset(CreateThread(nullptr, 0, &CLarkdeckDlg::StartupThread, param, 0, nullptr));
    if (!m_startupThread)
        delete param;
}

void CLarkdeckDlg::WaitForStartupWorker()
{
    // The worker sends nothing to this thread (it posts, and its boxes have no owner), so the
    // wait cannot hold it up; the bound covers a box of the worker left open. Past it, what
    // the worker uses stays alive through the hand-over until the worker ends.
    if (!m_startupThread)
        return;
    WaitForSingleObject(m_startupThread.get(), kStartupWorkerWait);
    m_startupThread.reset();
}

DWORD WINAPI CLarkdeckDlg::StartupThread(LPVOID param)
{
    const std::unique_ptr<std::shared_ptr<CStartupHandover>> owned(static_cast<std::shared_ptr<CStartupHandover>*>(param));
    CStartupHandover& work = **owned;

    const CRecordConfig config(work.CfgPath());
    work.DeliverPath(config.ProposedOutputPath(work.ProgramFolder()));

    // Enters this thread's COM apartment and lists the audio capture devices.
    auto session = std::make_unique<DSCaptureSession>();
    if (g_osVersion.dwMajorVersion < 6)
        SelectStereoMixSource();
    else
        EnableAllCaptureEndpoints();
    work.DeviceList().Rescan();
    // The window uses only the device map of the enumeration graph; this thread leaves the
    // apartment it entered for it before it ends.
    session->LeaveCreatingThread();
    work.DeliverDone(std::move(session));
    return 0;
}

void CLarkdeckDlg::OnStartupPath()
{
    const CString path = m_startup->TakePath();
    m_currentFile = path;
    m_startupPath = path;
    // A path the user typed before the proposal came is kept, as closing keeps it.
    if (!m_pathEdit.SendMessage(EM_GETMODIFY))
        m_pathEdit.SetWindowText(path);
}

void CLarkdeckDlg::OnStartupDone()
{
    m_pCaptureSession = m_startup->TakeSession();
    SetTimer(TIMER_BUILD_PANELS, kBuildPanelsDelay, nullptr);
}

void CLarkdeckDlg::OnDestroy()
{
    if (m_startup)
        m_startup->DetachWindow();
    WaitForStartupWorker();
    if (m_hCursor) {
        DestroyCursor(m_hCursor);
        m_hCursor = nullptr;
    }
    for (CxGroupBox*& panel : m_groupBoxes) {
        delete panel;
        panel = nullptr;
    }
    m_bClosing = true;
    m_bStopRecord = true;

    nsHelper::CNsLock pumpToken(&m_hRecordEvent, nsHelper::NSLOCK_EVENT);
    pumpToken.Lock(-1);
    pumpToken.Unlock();
    CloseHandle(m_hRecordEvent);
    m_hRecordEvent = nullptr;

    SaveOutputPath();
    m_programFolder.reset();
    m_cfgPath.reset();
    delete m_pCaptureSession;
    m_pCaptureSession = nullptr;

    if (m_pWriteProbe) {
        fclose(m_pWriteProbe);
        m_pWriteProbe = nullptr;
    }
    if (m_pMp3Encoder) {
        m_pMp3Encoder->Finish();
        if (!m_takePath.IsEmpty())
            EndTakeFile();
    }
    // The inventory goes with the hand-over: now, or when a start-up worker still at work ends.
    m_pDeviceList = nullptr;
    m_startup.reset();
    delete m_pMp3Encoder;
    m_pMp3Encoder = nullptr;
    for (CButton** button : {&m_pRecordButton, &m_pStopRecordButton, &m_pStopPlayButton, &m_pPlayButton}) {
        delete *button;
        *button = nullptr;
    }
    if (m_pMixer) {
        m_pMixer->Release();
        m_pMixer = nullptr;
    }
    DeletePlayCopy();
    delete m_pPlayer;
    m_pPlayer = nullptr;
    if (m_bInApartment)
        CoUninitialize();
    m_bInApartment = false;
    CDialog::OnDestroy();
}

void CLarkdeckDlg::SaveOutputPath()
{
    // Until the start-up worker has proposed a path the box holds only its placeholder, unless
    // the user has typed over it.
    if (m_startupPath.IsEmpty() && !m_pathEdit.SendMessage(EM_GETMODIFY))
        return;
    CString text;
    m_pathEdit.GetWindowText(text);
    // A path too long for the box's limit is saved not at all rather than cut.
    if (text.IsEmpty() || text.GetLength() >= kSavedPathLength || m_startupPath == text)
        return;
    wchar_t folder[kSavedPathLength] = {};
    const int folderLength = CUtil::GetParentPath(text, folder, kSavedPathLength, 0);
    CRecordConfig(m_cfgPath.get()).WriteOutputPath(folder, static_cast<const wchar_t*>(text) + folderLength);
}
