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
#include "EncoderPump.h"
#include "Mp3Encoder.h"
#include "NsLock.h"
#include "OsVersion.h"
#include "RecordingDeviceList.h"
#include "RecordingMessages.h"
#include "Util.h"

using nsPlimsk::CUtil;

namespace {

// The longest path the path box may hand over: MAX_PATH less its terminator.
const int kMaxPathChars = MAX_PATH - 1;
const int kErrorTextLength = 260;
// DirectShow's texts are at most this long.
const int kGraphErrorTextLength = 160;
// The pump's pause between turns.
const DWORD kPumpSleepMs = 1;
// Why a fresh start is refused when there is no recording graph to run.
const wchar_t kNoMicrophoneText[] = L"没有找到麦克风,无法录音!";
const wchar_t kNoGraphText[] = L"无法连接录音设备,录音没有开始!";
// How long Stop lets the graph catch up with its click: the capture is under way in the
// devices for about 100 ms under Wine. A device that delivers later leaves the take short.
const DWORD kStopCatchUpMs = 1000;
// How long the end of a take waits for the graph to stop: with the catch-up above, Stop and
// closing the window return within about two seconds, whatever the devices do.
const DWORD kGraphStopBoundMs = 1000;

// The path with its folder, as the file system resolves it; the path itself when it cannot
// be resolved.
CString FullPath(const CString& path)
{
    wchar_t full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameW(path, MAX_PATH, full, nullptr);
    return length > 0 && length < MAX_PATH ? CString(full) : path;
}

// A full path with each short (8.3) name in it spelled out, for telling whether two full paths
// name one file; the path itself when it cannot be (no such file).
CString LongPath(const CString& path)
{
    wchar_t longPath[MAX_PATH] = {};
    const DWORD length = GetLongPathNameW(path, longPath, MAX_PATH);
    return length > 0 && length < MAX_PATH ? CString(longPath) : path;
}

// A box whose text names the output path.
void ShowPathNotice(const wchar_t* format, const CString& path)
{
    CString text;
    text.Format(format, static_cast<const wchar_t*>(path));
    AfxMessageBox(text);
}

void ShowSystemError(DWORD error)
{
    wchar_t text[kErrorTextLength] = {};
    CUtil::GetErrorMessage(text, kErrorTextLength, error);
    AfxMessageBox(text);
}

// Makes sure the output file can be written without creating or emptying it: a missing one
// is created and, being opened to be deleted on close, gone again at once; an existing one
// must open for reading. Shows the system's text and returns false when either fails;
// *exists says whether something of that name is there.
bool CheckOutputFile(const wchar_t* path, bool* exists)
{
    *exists = PathFileExistsW(path) != FALSE;
    if (!*exists) {
        const HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return true;
        }
        // A device, say, is there without being listed as a file.
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            ShowSystemError(error);
            return false;
        }
        *exists = true;
    }
    if (!CUtil::IsFileExists(path)) {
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

// The write probe: the output file opened for writing through its exact ANSI path, tried
// twice. It creates a missing file but empties nothing (the encoder does, at the take's first
// sound). Null, with the system's text shown, when both opens fail (a folder of that name,
// say).
FILE* OpenWriteProbe(const std::string& ansiPath, bool exists)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        SetLastError(ERROR_SUCCESS);
        if (FILE* file = fopen(ansiPath.c_str(), exists ? "r+b" : "wb"))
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

// The take's clock starts as its graph is run: what the graph delivers is laid on it where it
// was captured, and Record, Pause and Stop cut at their clicks' moments on it.
void StartTakeClock(DSCaptureSession* session)
{
    const WAVEFORMATEX format = PcmWaveFormat(kRecordingFormat);
    if (session && session->GetRecordingGraph())
        session->GetRecordingGraph()->GetGrabberCallback().StartClock(format.nAvgBytesPerSec, format.nBlockAlign);
}

// Keeps running until the graph has delivered what its devices captured up to now (up to the
// pause of a paused take), or until they have stalled, and keeps nothing captured later.
void CatchUpWithTheClick(DSCaptureSession* session)
{
    if (session && session->GetRecordingGraph())
        session->GetRecordingGraph()->GetGrabberCallback().KeepUntilNow(kStopCatchUpMs);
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
// starts. Null when it was built, else the text of the box that refuses the start; a build
// that failed lets go of what it made, so that the next fresh start builds again.
const wchar_t* BuildRecordingGraph(DSCaptureSession& session, IBaseFilter*& mixer, const DSDeviceMap& devices,
                                   const std::vector<std::unique_ptr<DeviceRecord>>& records)
{
    DropRecordingGraph(session, mixer);
    const CaptureDeviceChoice choice = ChooseCaptureDevices(devices, records, g_osVersion.dwMajorVersion);
    if (choice.microphone.IsEmpty())
        return kNoMicrophoneText;
    session.BuildRecordingGraph(&mixer, &kRecordingFormat, 2, choice.microphone, choice.second);
    if (session.GetRecordingGraph())
        return nullptr;
    DropRecordingGraph(session, mixer);
    return kNoGraphText;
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
    if (before & STATE_RECORD_OPEN) {
        // A resume finds the graph and the pump running (see PauseRecording).
        KeepCapture(m_pCaptureSession, true);
        m_bStopRecord = false;
        SetState(STATE_RECORDING | STATE_RECORD_OPEN);
        return;
    }
    CString path;
    bool created = false;
    if (!OpenRecording(path, created))
        return;
    // The encoder opens its stream last, once the graph runs and the pump's thread is there;
    // it empties the file only when the first sound comes, so neither a refused start nor a
    // take that captured nothing changes an earlier take.
    KeepCapture(m_pCaptureSession, true);
    StartTakeClock(m_pCaptureSession);
    const HRESULT hr = m_pCaptureSession->Run();
    if (FAILED(hr)) {
        // A device that will not start (busy, say) records nothing: say so, rather than
        // show a recording that captures silence.
        AbandonStart(before, path, created);
        ShowGraphError(hr);
        return;
    }
    m_bStopRecord = false;
    HANDLE pump = nullptr;
    const DWORD pumpError = StartPump(&pump);
    if (pumpError != ERROR_SUCCESS) {
        // Without its pump nothing would reach the file.
        AbandonStart(before, path, created);
        ShowSystemError(pumpError);
        return;
    }
    if (!OpenEncoder(path)) {
        EndUnusedPump(pump);
        AbandonStart(before, path, created);
        return;
    }
    m_takePath = path;
    m_bTakeCreatedFile = created;
    ResumeThread(pump);
    CloseHandle(pump);
    SetState(STATE_RECORDING | STATE_RECORD_OPEN);
}

void CLarkdeckDlg::AbandonStart(int before, const CString& path, bool created)
{
    // A graph that will not stop is let go of by the next fresh start.
    m_pCaptureSession->StopWithin(kGraphStopBoundMs);
    CloseRecording(before);
    if (created)
        DeleteFileW(path);
}

bool CLarkdeckDlg::OpenRecording(CString& path, bool& created)
{
    m_pathEdit.GetWindowText(path);
    // A path without its folder names a file in the working folder, which the open-file box
    // moves: the take keeps to the file its path names now, from the question to the tag.
    path = FullPath(path);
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
    // Nothing creates or empties the file until every check that can refuse the start has
    // passed: a refused start leaves the file as it was.
    bool existed = false;
    if (!CheckOutputFile(path, &existed))
        return false;

    const DSDeviceMap devices = m_pCaptureSession ? m_pCaptureSession->GetEnumGraph()->GetDeviceMap() : DSDeviceMap();
    if (devices.empty()) {
        AfxMessageBox(L"本机无可用录音设备");
        return false;
    }
    if (DSGraphStop::LeftBehind() >= DSGraphStop::kMostLeftBehind) {
        CString text;
        text.Format(kTooManyStuckDevicesText, DSGraphStop::LeftBehind());
        AfxMessageBox(text);
        return false;
    }
    const wchar_t* refusal = nullptr;
    if (m_pCaptureSession)
        refusal = BuildRecordingGraph(*m_pCaptureSession, m_pMixer, devices, m_pDeviceList->records);
    if (!refusal && !RecordingRing(m_pCaptureSession))
        refusal = kNoGraphText;
    if (refusal) {
        AfxMessageBox(refusal);
        return false;
    }

    // Asked once nothing else can refuse the start before the graph runs, and before the
    // graph runs: a take is not recorded while the question waits.
    if (existed && !ConfirmOverwrite(path))
        return false;
    m_pWriteProbe = OpenWriteProbe(ansiPath, existed);
    created = m_pWriteProbe && !existed;
    return m_pWriteProbe != nullptr;
}

bool CLarkdeckDlg::ConfirmOverwrite(const CString& path)
{
    // A folder of that name is no file to lose; the write probe refuses it.
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    const CString file = LongPath(path);
    for (const CString& recorded : m_recordedFiles) {
        if (recorded.CompareNoCase(file) == 0)
            return true;
    }
    CString question;
    question.Format(kOverwriteQuestionText, static_cast<const wchar_t*>(path));
    return AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool CLarkdeckDlg::OpenEncoder(const CString& path)
{
    const WAVEFORMATEX format = PcmWaveFormat(kRecordingFormat);
    if (!m_pMp3Encoder->Open(path, format)) {
        // Open has shown why, unless the encoder could never be used: then the box of its
        // loading says it again. Nothing could be encoded, so nothing starts.
        if (const wchar_t* loadError = m_pMp3Encoder->LoadError())
            AfxMessageBox(loadError);
        return false;
    }
    m_pMp3Encoder->m_InputFormat = format;
    SetState(m_state | STATE_RECORD_OPEN);
    return true;
}

DWORD CLarkdeckDlg::StartPump(HANDLE* pump)
{
    ++m_recordingNumber;
    m_pumpError.Empty();
    m_droppedBytes = 0;
    // The token is taken here, for the pump, before it starts: a Stop or a close that comes
    // before the new thread has run then still waits for it. It is free: a fresh start comes
    // only after the previous recording was stopped, which waited for its pump to end.
    nsHelper::CNsLock token(&m_hRecordEvent, nsHelper::NSLOCK_EVENT);
    token.Lock(-1);
    // Held back until the encoder's stream is open: the pump encodes into it from its first turn.
    *pump = CreateThread(nullptr, 0, &CLarkdeckDlg::RecordPumpThread, this, CREATE_SUSPENDED, nullptr);
    if (!*pump) {
        const DWORD error = GetLastError();
        token.Unlock();
        return error != ERROR_SUCCESS ? error : ERROR_OUTOFMEMORY;
    }
    return ERROR_SUCCESS;
}

void CLarkdeckDlg::EndUnusedPump(HANDLE pump)
{
    // Told to stop before its first turn, the pump stops the graph and ends; what the ring
    // holds goes nowhere, with no stream open. The window is modal, so it is destroyed only
    // after the handler that held the pump back returns: no close waits on it meanwhile.
    m_bStopRecord = true;
    ResumeThread(pump);
    CloseHandle(pump);
    WaitForPump();
}

void CLarkdeckDlg::PauseRecording()
{
    SetState(STATE_RECORD_OPEN | STATE_RECORD_PAUSED);
    // The graph runs on through a pause and what its devices capture meanwhile is dropped,
    // while what they captured before the click still comes and is kept. An audio capture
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
    // What was captured before the click, or before the pause, is still on its way through
    // the devices.
    CatchUpWithTheClick(m_pCaptureSession);
    StopRecording();
    ShowPumpError();
}

void CLarkdeckDlg::StopRecording()
{
    m_bStopRecord = true;
    WaitForPump();
    // The pump gave up on a graph that would not stop: it goes, with its devices, to the
    // thread still stopping it, and the next fresh take builds its own.
    const bool stuck = m_pCaptureSession && m_pCaptureSession->StopPending();
    if (stuck)
        DropRecordingGraph(*m_pCaptureSession, m_pMixer);
    CloseRecording(m_state);
    const CString path = m_takePath;
    const bool sound = EndTakeFile();
    const int stopped = m_state;
    SetState(stopped | STATE_RECORD_STOPPED);
    if (stuck)
        AfxMessageBox(kDeviceDidNotStopText);
    if (m_droppedBytes > 0) {
        CString text;
        text.Format(kDroppedSoundText, static_cast<const wchar_t*>(path),
                    static_cast<double>(m_droppedBytes) / PcmWaveFormat(kRecordingFormat).nAvgBytesPerSec);
        AfxMessageBox(text);
    }
    // A pump that failed says why itself (its file may lack sound for that reason).
    if (!sound && m_pumpError.IsEmpty())
        ShowPathNotice(kNoSoundText, path);
}

bool CLarkdeckDlg::EndTakeFile()
{
    const bool sound = m_pMp3Encoder->SoundReceived();
    if (sound)
        m_recordedFiles.push_back(LongPath(m_takePath));
    else if (m_bTakeCreatedFile)
        DeleteFileW(m_takePath);
    m_takePath.Empty();
    m_bTakeCreatedFile = false;
    return sound;
}

void CLarkdeckDlg::WaitForPump()
{
    // No time-out needed: the pump shows no box and never waits on this thread; it sees the
    // stop flag between any two blocks it encodes, waits for the graph's Stop at most
    // kGraphStopBoundMs, and ends with the encoding of what the ring still holds.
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
    CQueueBuffer* const ring = RecordingRing(window->m_pCaptureSession);
    CMp3Encoder* const encoder = window->m_pMp3Encoder;
    EncoderPumpSteps steps;
    steps.encode = [encoder](const WAVEHDR& block) { return encoder->EncodeBuffer(&block) != FALSE; };
    steps.stopping = [window] { return window->m_bStopRecord || window->m_bClosing; };
    steps.pause = [] { Sleep(kPumpSleepMs); };
    bool failed = !RunEncoderPump(ring, steps);
    // A graph that does not stop in time is left to its stop (the UI thread hands it over);
    // what it delivered before the click is in the ring, and is encoded below all the same.
    if (window->m_pCaptureSession)
        window->m_pCaptureSession->StopWithin(kGraphStopBoundMs);
    if (SUCCEEDED(com))
        CoUninitialize();
    // The graph delivers nothing more that the take keeps: what the ring still holds is the
    // end of this take and belongs in its file.
    if (!failed)
        failed = !DrainRing(ring, steps.encode, [] { return false; });
    // Read by the UI thread once the token is back.
    window->m_droppedBytes = ring ? ring->DroppedBytes() : 0;
    if (failed) {
        // The first failure ends the recording; the UI thread ends it there and shows the
        // error. Posted before the token is given back, while the window surely exists.
        window->m_pumpError = encoder->TakeError();
        ::PostMessageW(window->m_hWnd, WM_RECORDING_FAILED, static_cast<WPARAM>(recordingNumber), 0);
    }
    token.Unlock();
    return 0;
}
