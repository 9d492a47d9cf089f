// Recording control: Record (fresh start, resume), Pause and Stop, and the encoder pump that
// moves the mixed PCM from the recording graph's ring buffer into the MP3 encoder.

#include "LarkdeckDlg.h"

#include <mmsystem.h>
#include <shlwapi.h>

#include <string>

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

// Characters read from the path box: a path of MAX_PATH with its terminator.
const int kPathLength = 260;
const int kErrorTextLength = 260;
// Bytes the pump takes from the ring per turn, and its pause between turns.
const int kPumpBlockBytes = 4096;
const DWORD kPumpSleepMs = 1;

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

// fopen "wb" through the path in the ANSI code page; null when the page cannot express the
// path or the open fails.
FILE* OpenAnsiForWriting(const wchar_t* path)
{
    BOOL lossy = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, 0, path, -1, nullptr, 0, nullptr, &lossy);
    if (size <= 0 || lossy)
        return nullptr;
    std::string ansi(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, path, -1, &ansi[0], size, nullptr, nullptr);
    return fopen(ansi.c_str(), "wb");
}

// The recording graph's ring buffer, or null while there is none.
CQueueBuffer* RecordingRing(DSCaptureSession* session)
{
    if (!session || !session->GetRecordingGraph())
        return nullptr;
    return session->GetRecordingGraph()->GetGrabberCallback().GetQueueBuffer();
}

// Drops what the ring holds: a fresh recording starts with nothing of an earlier one.
void EmptyRing(CQueueBuffer* ring)
{
    BYTE block[kPumpBlockBytes];
    while (ring && ring->Read(block, kPumpBlockBytes) > 0)
        continue;
}

// Moves one block of PCM from the ring into the encoder; the count moved, 0 when the ring is
// empty or there is none.
int EncodeFromRing(CQueueBuffer* ring, CMp3Encoder* encoder, BYTE (&block)[kPumpBlockBytes])
{
    const int count = ring ? ring->Read(block, kPumpBlockBytes) : 0;
    if (count > 0) {
        WAVEHDR header = {};
        header.lpData = reinterpret_cast<LPSTR>(block);
        header.dwBytesRecorded = static_cast<DWORD>(count);
        encoder->EncodeBuffer(&header);
    }
    return count;
}

} // namespace

void CLarkdeckDlg::OnRecord()
{
    if (!m_bReady)
        return;
    const int s = m_state;
    if ((s & (STATE_RECORD_PAUSED | STATE_RECORD_STOPPED)) || s == 0 || s == STATE_PLAY_STOPPED)
        StartRecording();
    else if (s & STATE_RECORDING)
        PauseRecording();
}

void CLarkdeckDlg::StartRecording()
{
    const bool fresh = !(m_state & STATE_RECORD_OPEN);
    if (fresh && !OpenRecording())
        return;
    if (fresh)
        EmptyRing(RecordingRing(m_pCaptureSession));
    if (m_pCaptureSession) {
        // A resume passes through a stopped graph: some audio capture filters (Wine's) deliver
        // nothing more when run again straight from pause, and every one starts afresh from
        // stop.
        if (!fresh)
            m_pCaptureSession->Stop();
        m_pCaptureSession->Run();
    }
    m_bStopRecord = false;
    if (fresh)
        StartPump();
    SetState(STATE_RECORDING | STATE_RECORD_OPEN);
}

bool CLarkdeckDlg::OpenRecording()
{
    wchar_t path[kPathLength] = {};
    m_pathEdit.GetWindowText(path, kPathLength);
    if (m_pWriteProbe) {
        fclose(m_pWriteProbe);
        m_pWriteProbe = nullptr;
    }
    if (!EnsureOutputFile(path))
        return false;

    const DSDeviceMap devices = m_pCaptureSession ? m_pCaptureSession->GetEnumGraph()->GetDeviceMap() : DSDeviceMap();
    if (devices.empty()) {
        AfxMessageBox(L"本机无可用录音设备");
        return false;
    }
    if (!m_pMixer && m_pCaptureSession) {
        const CaptureDeviceChoice choice =
            ChooseCaptureDevices(devices, m_pDeviceList->records, g_osVersion.dwMajorVersion);
        m_pCaptureSession->BuildRecordingGraph(&m_pMixer, &kRecordingFormat, 2, choice.microphone, choice.second);
    }

    m_pWriteProbe = OpenAnsiForWriting(path);
    if (!m_pWriteProbe)
        m_pWriteProbe = OpenAnsiForWriting(path);
    if (!m_pWriteProbe)
        return false;

    const WAVEFORMATEX format = PcmWaveFormat(kRecordingFormat);
    if (m_pMp3Encoder->Open(path, format))
        m_pMp3Encoder->m_InputFormat = format;
    SetState(m_state | STATE_RECORD_OPEN);
    return true;
}

void CLarkdeckDlg::StartPump()
{
    // The token is taken here, for the pump, before it starts: a Stop or a close that comes
    // before the new thread has run then still waits for it.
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
    if (m_pCaptureSession)
        m_pCaptureSession->Pause();
}

void CLarkdeckDlg::OnStopRecord()
{
    const int s = m_state;
    if (!(s & (STATE_RECORDING | STATE_RECORD_PAUSED)))
        return;
    m_bStopRecord = true;
    nsHelper::CNsLock token(&m_hRecordEvent, nsHelper::NSLOCK_EVENT);
    token.Lock(-1);
    token.Unlock();
    m_pMp3Encoder->Finish();
    if (m_pWriteProbe) {
        fclose(m_pWriteProbe);
        m_pWriteProbe = nullptr;
    }
    const int stopped = s & ~(STATE_RECORD_OPEN | STATE_RECORDING | STATE_RECORD_PAUSED);
    SetState(stopped);
    SetState(stopped | STATE_RECORD_STOPPED);
}

DWORD WINAPI CLarkdeckDlg::RecordPumpThread(LPVOID param)
{
    CLarkdeckDlg* const window = static_cast<CLarkdeckDlg*>(param);
    // The token was taken for this pump by StartPump; it is given back when the pump ends.
    nsHelper::CNsLock token(&window->m_hRecordEvent, nsHelper::NSLOCK_EVENT);
    BYTE block[kPumpBlockBytes];
    while (!window->m_bStopRecord && !window->m_bClosing) {
        EncodeFromRing(RecordingRing(window->m_pCaptureSession), window->m_pMp3Encoder, block);
        Sleep(kPumpSleepMs);
    }
    if (window->m_pCaptureSession)
        window->m_pCaptureSession->Stop();
    // The graph delivers nothing more: what the ring still holds is the end of this take and
    // belongs in its file.
    while (EncodeFromRing(RecordingRing(window->m_pCaptureSession), window->m_pMp3Encoder, block) > 0)
        continue;
    token.Unlock();
    return 0;
}
