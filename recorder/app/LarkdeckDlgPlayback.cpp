// Playback through the player library, the progress timer, and the two file commands of the
// path row: "..." picks a file to play, "转到" shows the path box's file in a shell window.

#include "LarkdeckDlg.h"

#include <commdlg.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <string>

#include "RecordConfig.h"
#include "ShellOpenFolder.h"
#include "Tunewell.h"
#include "Util.h"

using nsPlimsk::CUtil;

namespace {

// Reference time (100 ns units) per second.
const __int64 kUnitsPerSecond = 10000000;
const UINT kProgressInterval = 1000;

// Label and pattern pairs, each ended by a NUL, the list by a second one.
const wchar_t kAudioFilter[] =
    L"All Audio Files(*.mp3,*.aac,*.wma,*.wav,*.ogg)\0*.mp3;*.aac;*.wma;*.wav;*.ogg\0"
    L"MP3 File (*.mp3)\0*.mp3\0"
    L"AAC File (*.aac)\0*.aac\0"
    L"WMA File (*.wma)\0*.wma\0"
    L"WAV File (*.wav)\0*.wav\0"
    L"OGG File (*.ogg)\0*.ogg\0"
    L"All Files(*.*)\0*.*\0";

// Characters the path box is read with by "转到", and the parent folder's buffer.
const int kGoToTextLength = 520;

} // namespace

void CLarkdeckDlg::OnPlay()
{
    const int s = m_state;
    if (s & (STATE_RECORDING | STATE_RECORD_PAUSED))
        return;
    if (s & STATE_PLAYING) {
        if (!m_pPlayer->PlayOrPause(PLAYOP_PAUSE)) {
            if (m_pPlayer->GetCurrPlayState() == 0)
                OnStopPlay();
            return;
        }
        SetState(s & ~STATE_PLAYING);
        SetState((s & ~STATE_PLAYING) | STATE_PLAY_PAUSED);
        return;
    }
    if (!(s & (STATE_PLAY_PAUSED | STATE_PLAY_STOPPED)) && s != 0 && s != STATE_RECORD_STOPPED)
        return;
    const bool ok = (s & STATE_PLAY_PAUSED) ? m_pPlayer->PlayOrPause(PLAYOP_PLAY) != 0 : StartPlayback(m_currentFile);
    if (!ok)
        return;
    const int stopped = s & ~(STATE_PLAY_PAUSED | STATE_PLAY_STOPPED);
    SetState(stopped);
    SetState(stopped | STATE_PLAYING);
}

bool CLarkdeckDlg::StartPlayback(const CString& path)
{
    if (path.IsEmpty())
        return false;
    m_pPlayer->PlayOrPause(PLAYOP_STOP);

    // A copy left by a start whose playing failed would otherwise stand in the way for good.
    DeletePlayCopy();
    const CString copy = path + L".mp3";
    CString file = path;
    // An existing file of the copy's name is never replaced (nor, later, deleted).
    if (!PathFileExistsW(copy) && CUtil::CopyFileExW(path, copy) == 1) {
        file = copy;
        m_playCopy = copy;
    }
    if (!m_pPlayer->LoadFile(file)) {
        DeletePlayCopy();
        return false;
    }
    m_pPlayer->ChangePlayState(0);

    __int64 total = 0;
    m_pPlayer->GetTotalTime(&total);
    m_progress.SetRange(0, static_cast<int>(total / kUnitsPerSecond), FALSE);
    m_progress.SetPos(0);

    const bool playing = m_pPlayer->PlayOrPause(PLAYOP_PLAY) != 0;
    SetTimer(TIMER_PLAY_PROGRESS, kProgressInterval, nullptr);
    return playing;
}

void CLarkdeckDlg::UpdatePlayProgress()
{
    if (!m_pPlayer || m_pPlayer->GetCurrPlayState() != 1)
        return;
    __int64 current = 0;
    m_pPlayer->GetCurrTime(&current);
    m_progress.SetPos(static_cast<int>(current / kUnitsPerSecond));
}

void CLarkdeckDlg::OnStopPlay()
{
    const int s = m_state;
    if (!(s & (STATE_PLAYING | STATE_PLAY_PAUSED)))
        return;
    // A player whose graph did not answer in time left it behind and holds nothing any more:
    // playback has ended then, and the window must not go on showing it with Play and Stop
    // both refused.
    if (!m_pPlayer->PlayOrPause(PLAYOP_STOP) && m_pPlayer->GetCurrPlayState() != 0)
        return;
    const int stopped = s & ~(STATE_PLAYING | STATE_PLAY_PAUSED);
    SetState(stopped);
    SetState(stopped | STATE_PLAY_STOPPED);
    m_progress.SetPos(0);
    DeletePlayCopy();
    KillTimer(TIMER_PLAY_PROGRESS);
}

void CLarkdeckDlg::DeletePlayCopy()
{
    if (m_playCopy.IsEmpty())
        return;
    // A player, stopped or not, holds its file open, which keeps the copy from being
    // deleted; loading nothing lets it go. Play starts over with a fresh load anyway.
    if (m_pPlayer)
        m_pPlayer->LoadFile(L"");
    DeleteFileW(m_playCopy);
    m_playCopy.Empty();
}

void CLarkdeckDlg::OnBrowse()
{
    const CRecordConfig config(m_cfgPath.get());
    CString folder = m_programFolder.get();
    if (m_pathEdit.GetWindowTextLength() > 0 && CUtil::IsFileExists(m_cfgPath.get()))
        folder = config.ReadSavePath(m_programFolder.get());

    wchar_t chosen[MAX_PATH] = {};
    OPENFILENAMEW request = {};
    request.lStructSize = sizeof(request);
    request.hwndOwner = m_hWnd;
    request.lpstrFilter = kAudioFilter;
    request.nFilterIndex = 1;
    request.lpstrFile = chosen;
    request.nMaxFile = MAX_PATH;
    request.lpstrInitialDir = folder;
    request.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&request))
        return;

    const CString path = chosen;
    const CString name = chosen + request.nFileOffset;
    const CString pathFolder = path.Left(path.GetLength() - name.GetLength());
    config.WriteOutputPath(pathFolder, name);
    if (m_currentFile != path)
        m_currentFile = path;
}

void CLarkdeckDlg::OnGoToFolder()
{
    wchar_t text[kGoToTextLength] = {};
    m_pathEdit.GetWindowText(text, kGoToTextLength);
    m_currentFile = text;

    wchar_t parent[kGoToTextLength] = {};
    CUtil::GetParentPath(text, parent, kGoToTextLength, 0);
    const wchar_t* target = PathFileExistsW(text) ? text : parent;
    PIDLIST_ABSOLUTE item = ILCreateFromPathW(target);
    if (!item)
        return;
    OpenFolderAndSelectItems(item, 0, nullptr, 0);
    ILFree(item);
}
