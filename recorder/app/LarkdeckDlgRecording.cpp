// Recording control: Record (fresh start, resume), Pause and Stop, and the encoder pump that
// moves the mixed PCM from the recording graph's ring buffer into the MP3 encoder.

#include "LarkdeckDlg.h"

#include <mmsystem.h>
#include <shlwapi.h>
#include <errors.h>

#include <string>

#include "AnsiPath.h"
#include "CaptureDeviceChoice.h"
#include "CaptureFormat.h"
#include "DSCaptureSession.h"
#include "Mp3Encoder.h"
#include "NsLock.h"
#include "OsVersion.h"
#include "RecordingDeviceList.h"
#include "Util.h"

using nsPlimsk::CUtil;

namespace {

// The longest path the path box may hand over: MAX_PATH less its terminator.
const int kMaxPathChars = MAX_PATH - 1;
const int kErrorTextLength = 260;
// DirectShow's texts are at most this long.
const int kGraphErrorTextLength = 160;
// Bytes the pump takes from the ring per turn, and its pause between turns.
const int kPumpBlockBytes = 4096;
const DWORD kPumpSleepMs = 1;
// How long Stop lets the graph catch up with its click: the capture is under way in the
// devices for about 100 ms under Wine. A device that delivers later leaves the take short.
const DWORD kStopCatchUpMs = 1000;

void ShowSystemError(DWORD error)
{
    wchar_t text[kErrorTextLength] = {};
    CUtil::GetErrorMessage(text, kErrorTextLength, error);
    AfxMessageBox(text);
}

// Creates the output file when nothing of that name exists, and makes sure it opens for
// reading; shows the system's text and returns false when either fails.
bool EnsureOutputFile(const wchar_t* path)
{
    if (!PathFileExistsW(path)) {
        const HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            ShowSystemError(GetLastError());
            return false;
        }
        CloseHandle(file);
    } else if (!CUtil::IsFileExists(path)) {
        ShowSystemError(GetLastError());
        return false;
    }
    return true;
}

// Shows DirectShow's text for a graph that would not run.
void ShowGraphError(HRESULT hr)
{
    wchar_t text[kGraphErrorTextLength] = {};
    AMGetErrorTextW(hr, text, kGraphErrorTextLength);
    AfxMessageBox(text);
}

// The write probe: the output file opened "wb", which empties it, through its exact ANSI
// path, tried twice. Null, with the system's text shown, when both opens fail (a folder of
// that name, say).
FILE* OpenWriteProbe(const std::string& ansiPath)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        SetLastError(ERROR_SUCCESS);
        if (FILE* file = fopen(ansiPath.c_str(), "wb"))
            return file;
    }
    const DWORD error = GetLastError();
    ShowSystemError(error != ERROR_SUCCESS ? error : ERROR_OPEN_FAILED);
    return nullptr;
}

// Marks a recording handler as running for its lifetime; a box it shows runs a message loop,
// in which a second click must not start the same work over the first.
class CHandlerScope {
public:
    explicit CHandlerScope(bool& busy) : m_busy(busy), m_entered(!busy) { m_busy = true; }
    ~CHandlerScope()
    {
        if (m_entered)
            m_busy = false;
    }
    CHandlerScope(const CHandlerScope&) = delete;
    CHandlerScope& operator=(const CHandlerScope&) = delete;
    // False when another handler of the recording was running already.
    bool Entered() const { return m_entered; }

private:
    bool& m_busy;
    const bool m_entered;
};

// The recording graph's ring buffer, or null while there is none.
CQueueBuffer* RecordingRing(DSCaptureSession* session)
{
    if (!session || !session->GetRecordingGraph())
        return nullptr;
    return session->GetRecordingGraph()->GetGrabberCallback().GetQueueBuffer();
}

// Lets what the recording graph delivers into its ring, or drops it.
void KeepCapture(DSCaptureSession* session, bool keeping)
{
    if (session && session->GetRecordingGraph())
        session->GetRecordingGraph()->GetGrabberCallback().SetKeeping(keeping);
}

// The take's clock starts as its graph is run: what the graph delivers stands for the time
// since then.
void StartTakeClock(DSCaptureSession* session)
{
    const WAVEFORMATEX format = PcmWaveFormat(kRecordingFormat);
    if (session && session->GetRecordingGraph())
        session->GetRecordingGraph()->GetGrabberCallback().StartClock(format.nAvgBytesPerSec, format.nBlockAlign);
}

// Keeps running until the graph has delivered what its devices captured up to now, and keeps
// nothing captured later.
void CatchUpWithTheClick(DSCaptureSession* session)
{
    if (session && session->GetRecordingGraph())
        session->GetRecordingGraph()->GetGrabberCallback().KeepUntilNow(kStopCatchUpMs);
}

// Moves one block of PCM from the ring into the encoder; the count moved, 0 when the ring is
// empty or there is none, -1 when the encoder failed on it.
int EncodeFromRing(CQueueBuffer* ring, CMp3Encoder* encoder, BYTE (&block)[kPumpBlockBytes])
{
    const int count = ring ? ring->Read(block, kPumpBlockBytes) : 0;
    if (count > 0) {
        WAVEHDR header = {};
        header.lpData = reinterpret_cast<LPSTR>(block);
        header.dwBytesRecorded = static_cast<DWORD>(count);
        if (!encoder->EncodeBuffer(&header))
            return -1;
    }
    return count;
}

// Lets go of the recording graph, its devices and the mixer.
void DropRecordingGraph(DSCaptureSession& session, IBaseFilter*& mixer)
{
    session.ReleaseRecordingGraph();
    if (mixer) {
        mixer->Release();
        mixer = nullptr;
    }
}

// Builds the recording graph of a fresh take from the devices chosen in the map, in place of
// the previous take's: an audio capture filter stopped and run again first hands over what its
// device captured before the Stop (Wine's does), which would open the new take with the end
// of the last one. Capture filters of its own start the take as the first take of a run
// starts. A build that failed lets go of what it made, as after a build that found no
// microphone.
void BuildRecordingGraph(DSCaptureSession& session, IBaseFilter*& mixer, const DSDeviceMap& devices,
                         const std::vector<std::unique_ptr<DeviceRecord>>& records)
{
    DropRecordingGraph(session, mixer);
    const CaptureDeviceChoice choice = ChooseCaptureDevices(devices, records, g_osVersion.dwMajorVersion);
    session.BuildRecordingGraph(&mixer, &kRecordingFormat, 2, choice.microphone, choice.second);
    if (!session.GetRecordingGraph())
        DropRecordingGraph(session, mixer);
}

} // namespace

void CLarkdeckDlg::OnRecord()
{
    if (!m_bReady)
        return;
    const CHandlerScope scope(m_bRecordHandlerBusy);
    if (!scope.Entered())
        return;
    const int s = m_state;
    if ((s & (STATE_RECORD_PAUSED | STATE_RECORD_STOPPED)) || s == 0 || s == STATE_PLAY_STOPPED)
        StartRecording();
    else if (s & STATE_RECORDING)
        PauseRecording();
}

void CLarkdeckDlg::StartRecording()
{
    const int before = m_state;
    const bool fresh = !(before & STATE_RECORD_OPEN);
    if (fresh && !OpenRecording())
        return;
    KeepCapture(m_pCaptureSession, true);
    // A resume finds the graph running (see PauseRecording).
    if (fresh && m_pCaptureSession) {
        StartTakeClock(m_pCaptureSession);
        const HRESULT hr = m_pCaptureSession->Run();
        if (FAILED(hr)) {
            // A device that will not start (busy, say) records nothing: say so, rather than
            // show a recording that captures silence.
            m_pCaptureSession->Stop();
            CloseRecording(before);
            ShowGraphError(hr);
            return;
        }
    }
    m_bStopRecord = false;
    if (fresh)
        StartPump();
    SetState(STATE_RECORDING | STATE_RECORD_OPEN);
}

bool CLarkdeckDlg::OpenRecording()
{
    CString path;
    m_pathEdit.GetWindowText(path);
    if (m_pWriteProbe) {
        fclose(m_pWriteProbe);
        m_pWriteProbe = nullptr;
    }
    // Neither a path cut to the box's length nor a look-alike in the ANSI code page may name
    // the file that is emptied and recorded into.
    if (path.GetLength() > kMaxPathChars) {
        ShowSystemError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    const std::string ansiPath = ToAnsiPath(path);
    if (!path.IsEmpty() && ansiPath.empty()) {
        ShowSystemError(ERROR_NO_UNICODE_TRANSLATION);
        return false;
    }
    if (!EnsureOutputFile(path))
        return false;

    const DSDeviceMap devices = m_pCaptureSession ? m_pCaptureSession->GetEnumGraph()->GetDeviceMap() : DSDeviceMap();
    if (devices.empty()) {
        AfxMessageBox(L"本机无可用录音设备");
        return false;
    }
    if (m_pCaptureSession)
        BuildRecordingGraph(*m_pCaptureSession, m_pMixer, devices, m_pDeviceList->records);

    m_pWriteProbe = OpenWriteProbe(ansiPath);
    if (!m_pWriteProbe)
        return false;

    const WAVEFORMATEX format = PcmWaveFormat(kRecordingFormat);
    if (!m_pMp3Encoder->Open(path, format)) {
        // Open has shown why, unless the encoder could never be used: then the box of its
        // loading says it again. Nothing could be encoded, so nothing starts.
        if (const wchar_t* loadError = m_pMp3Encoder->LoadError())
            AfxMessageBox(loadError);
        fclose(m_pWriteProbe);
        m_pWriteProbe = nullptr;
        return false;
    }
    m_pMp3Encoder->m_InputFormat = format;
    SetState(m_state | STATE_RECORD_OPEN);
    return true;
}

void CLarkdeckDlg::StartPump()
{
    ++m_recordingNumber;
    m_pumpError.Empty();
    // The token is taken here, for the pump, before it starts: a Stop or a close that comes
    // before the new thread has run then still waits for it. It is free: a fresh start comes
    // only after the previous recording was stopped, which waited for its pump to end.
    nsHelper::CNsLock token(&m_hRecordEvent, nsHelper::NSLOCK_EVENT);
    token.Lock(-1);
    const HANDLE thread = CreateThread(nullptr, 0, &CLarkdeckDlg::RecordPumpThread, this, 0, nullptr);
    if (thread)
        CloseHandle(thread);
    else
        token.Unlock();
}

void CLarkdeckDlg::PauseRecording()
{
    SetState(STATE_RECORD_OPEN | STATE_RECORD_PAUSED);
    // The graph runs on through a pause and what it delivers is dropped. An audio capture
    // filter that stands still does not stop its device from capturing: Wine's, run again,
    // first hands over the last 100 ms or so captured during the pause, and from pause it
    // does not start again at all.
    KeepCapture(m_pCaptureSession, false);
}

void CLarkdeckDlg::OnStopRecord()
{
    const CHandlerScope scope(m_bRecordHandlerBusy);
    if (!scope.Entered())
        return;
    const int s = m_state;
    if (!(s & (STATE_RECORDING | STATE_RECORD_PAUSED)))
        return;
    // What was captured before the click is still on its way through the devices; a paused
    // take keeps nothing of it.
    if (s & STATE_RECORDING)
        CatchUpWithTheClick(m_pCaptureSession);
    StopRecording();
    ShowPumpError();
}

void CLarkdeckDlg::StopRecording()
{
    m_bStopRecord = true;
    WaitForPump();
    CloseRecording(m_state);
    const int stopped = m_state;
    SetState(stopped | STATE_RECORD_STOPPED);
}

void CLarkdeckDlg::WaitForPump()
{
    // No time-out needed: the pump shows no box and never waits on this thread; its turn is
    // a read of the ring and one block's encoding, and it ends with the graph's Stop and the
    // encoding of what the ring still holds, at most its 200,000 bytes.
    nsHelper::CNsLock token(&m_hRecordEvent, nsHelper::NSLOCK_EVENT);
    token.Lock(-1);
    token.Unlock();
}

void CLarkdeckDlg::CloseRecording(int state)
{
    m_pMp3Encoder->Finish();
    if (m_pWriteProbe) {
        fclose(m_pWriteProbe);
        m_pWriteProbe = nullptr;
    }
    SetState(state & ~(STATE_RECORD_OPEN | STATE_RECORDING | STATE_RECORD_PAUSED));
}

void CLarkdeckDlg::OnRecordingFailed(int recordingNumber)
{
    const CHandlerScope scope(m_bRecordHandlerBusy);
    // A Stop that came first has ended that recording and shown its error; a later
    // recording's pump may be running now, and its error is not known yet.
    if (!scope.Entered() || recordingNumber != m_recordingNumber)
        return;
    if (m_state & STATE_RECORD_OPEN)
        StopRecording();
    ShowPumpError();
}

void CLarkdeckDlg::ShowPumpError()
{
    if (m_pumpError.IsEmpty())
        return;
    const CString error = m_pumpError;
    m_pumpError.Empty();
    AfxMessageBox(error);
}

DWORD WINAPI CLarkdeckDlg::RecordPumpThread(LPVOID param)
{
    CLarkdeckDlg* const window = static_cast<CLarkdeckDlg*>(param);
    // The graph's Stop at the end is a COM call: this thread enters COM for it, and leaves.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // The token was taken for this pump by StartPump; it is given back when the pump ends.
    nsHelper::CNsLock token(&window->m_hRecordEvent, nsHelper::NSLOCK_EVENT);
    const int recordingNumber = window->m_recordingNumber;
    bool failed = false;
    BYTE block[kPumpBlockBytes];
    while (!failed && !window->m_bStopRecord && !window->m_bClosing) {
        failed = EncodeFromRing(RecordingRing(window->m_pCaptureSession), window->m_pMp3Encoder, block) < 0;
        if (!failed)
            Sleep(kPumpSleepMs);
    }
    if (window->m_pCaptureSession)
        window->m_pCaptureSession->Stop();
    if (SUCCEEDED(com))
        CoUninitialize();
    // The graph delivers nothing more: what the ring still holds is the end of this take and
    // belongs in its file.
    while (!failed) {
        const int moved = EncodeFromRing(RecordingRing(window->m_pCaptureSession), window->m_pMp3Encoder, block);
        failed = moved < 0;
        if (moved <= 0)
            break;
    }
    if (failed) {
        // The first failure ends the recording; the UI thread ends it there and shows the
        // error. Posted before the token is given back, while the window surely exists.
        window->m_pumpError = window->m_pMp3Encoder->TakeError();
        ::PostMessageW(window->m_hWnd, WM_RECORDING_FAILED, static_cast<WPARAM>(recordingNumber), 0);
    }
    token.Unlock();
    return 0;
}
