#pragma once
// The main window: a modal dialog that lives as long as the program. It owns every recorder
// object, holds the state word (StateWord.h) and shows it in its title, its two toggling
// button captions and the enabled state of the four transport buttons, creates all of its
// controls itself and lays them out again below the device panels once they exist.
//
// The members below are the recorder's shared data: the start-up worker, recording control
// and playback control read and write them as their comments say.

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include "afxwin.h"
#include "Resource.h"
#include "StateWord.h"

class CMp3Encoder;
class CRecordingDeviceList;
class CStartupHandover;
class CTunewell;
class CxGroupBox;
class DSCaptureSession;
struct IBaseFilter;

class CLarkdeckDlg : public CDialog {
    DECLARE_DYNAMIC(CLarkdeckDlg)
public:
    enum { IDD = IDD_LARKDECK_DIALOG };
    // Timer 0 builds the device panels once the start-up worker is done; timer 1 moves the
    // playback progress slider.
    enum : UINT_PTR { TIMER_BUILD_PANELS = 0, TIMER_PLAY_PROGRESS = 1 };
    // Posted by an encoder pump whose recording failed (wParam: the recording's number); the
    // UI thread ends that recording and shows the error.
    static const UINT WM_RECORDING_FAILED = WM_APP + 3;

    CLarkdeckDlg();
    ~CLarkdeckDlg() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The only way the state word changes: refreshes the enabled state of the buttons that
    // the change concerns and sets the title and the captions.
    void SetState(int state);
    // Makes OnCtlColor judge the button's enabled state at once, through the same colour
    // request the button sends when it paints. Returns what the window procedure returned.
    LRESULT RefreshButtonState(CButton* button);
    // Loads and plays path, through a copy named path + ".mp3" when no file has that name;
    // true when playing started.
    bool StartPlayback(const CString& path);
    // Lets the player go of the copy made by the latest start of playback and deletes it.
    void DeletePlayCopy();

    // The start-up worker; param is a heap-allocated std::shared_ptr<CStartupHandover>,
    // deleted by the worker.
    static DWORD WINAPI StartupThread(LPVOID param);
    // Record: a fresh start or a resume of a paused recording.
    void StartRecording();
    void PauseRecording();
    // The encoder pump of one recording; param is the window.
    static DWORD WINAPI RecordPumpThread(LPVOID param);

    CString m_currentFile;   // what Play plays: never set by recording
    CString m_startupPath;   // the output path proposed at start-up
    std::unique_ptr<wchar_t[]> m_programFolder; // with its trailing separator
    std::unique_ptr<wchar_t[]> m_cfgPath;
    IBaseFilter* m_pMixer;   // the recording graph's mixing filter, one reference
    int m_state;
    DSCaptureSession* m_pCaptureSession;
    bool m_bReady;           // the panels are built; Record works from then on
    CMp3Encoder* m_pMp3Encoder;
    CRecordingDeviceList* m_pDeviceList; // owned by m_startup
    std::atomic<bool> m_bClosing;    // read by the encoder pump
    std::atomic<bool> m_bStopRecord; // read by the encoder pump
    HANDLE m_hRecordEvent;   // the pump token: auto-reset, signalled while no pump runs
    FILE* m_pWriteProbe;     // the output file held open for writing by a fresh Record
    CTunewell* m_pPlayer;
    CFont m_font;
    HICON m_hIcon;
    HCURSOR m_hCursor;
    CButton* m_pRecordButton;
    CButton* m_pStopRecordButton;
    CSliderCtrl m_progress;
    CButton* m_pPlayButton;
    CButton* m_pStopPlayButton;
    CStatic m_saveLabel;
    CEdit m_pathEdit;
    CButton m_browseButton;
    CButton m_goToButton;
    std::vector<CxGroupBox*> m_groupBoxes;
    CString m_playCopy;      // the copy made by the latest start of playback, empty for none

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;

    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    afx_msg void OnDestroy();
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnBrowse();
    afx_msg void OnRecord();
    afx_msg void OnPlay();
    afx_msg void OnStopRecord();
    afx_msg void OnStopPlay();
    afx_msg void OnGoToFolder();

    DECLARE_MESSAGE_MAP()

private:
    void AddAboutMenuItem();
    void CreateControls();
    CButton* CreateTransportButton(LPCTSTR caption, DWORD style, const CRect& rect, UINT id);
    void ShowStateCaptions();
    void EnableForState(CWnd* button);
    // Timer 0: the device panels, the controls moved below them, then readiness.
    void BuildDevicePanels();
    void MoveControlsDown(int offset);
    // The outer height that ends 40 pixels below the path box.
    int HeightForPathRow();
    LRESULT OnLevelSliderScroll(HWND slider);
    void UpdatePlayProgress();
    void StartStartupWorker();
    void WaitForStartupWorker();
    void OnStartupPath();
    void OnStartupDone();
    void SaveOutputPath();
    // Fresh Record, before the graph runs: output file, devices, graph, write probe. False
    // when the recording must not start; else path is the output path with its folder, and
    // created says whether the probe created its file.
    bool OpenRecording(CString& path, bool& created);
    // Opens the MP3 stream into the file at path (emptied by the take's first sound); false,
    // with its box shown, when the stream could not be opened.
    bool OpenEncoder(const CString& path);
    // Makes the encoder pump's thread, held back until ResumeThread; the system's error code
    // when it could not be made.
    DWORD StartPump(HANDLE* pump);
    // Ends a pump held back from a start that cannot go on, and waits for it.
    void EndUnusedPump(HANDLE pump);
    // Stops the graph and closes the recording of a fresh start that cannot go on, and
    // deletes the file if the start created it; state before it again.
    void AbandonStart(int before, const CString& path, bool created);
    // Ends the running or paused recording: stops the pump, finishes the file; state 0x10.
    void StopRecording();
    void WaitForPump();
    // Finishes the MP3 file, closes the write probe and takes the recording bits off state.
    void CloseRecording(int state);
    void OnRecordingFailed(int recordingNumber);
    // The error that ended the last pump, if any, in a box; once.
    void ShowPumpError();
    // Asks before a fresh take records over the existing file at path, unless this window
    // recorded that file itself; true when the take may go on.
    bool ConfirmOverwrite(const CString& path);
    // After the take's MP3 stream is finished: a take that brought no sound leaves its path as
    // it was before it (a file the write probe made for it is removed again), one that did
    // makes the file this window's own. Whether sound came.
    bool EndTakeFile();


    std::shared_ptr<CStartupHandover> m_startup;
    struct HandleCloser {
        void operator()(HANDLE handle) const { CloseHandle(handle); }
    };
    // The start-up worker, waited for when the window is destroyed: a worker still listing
    // devices when the process ends is cut off inside the sound system.
    std::unique_ptr<void, HandleCloser> m_startupThread;
    // Set while Record, Stop-recording or the end of a failed recording is handled: a box
    // shown meanwhile runs a message loop, and a click in it must not start over.
    bool m_bRecordHandlerBusy;
    // Counts fresh starts, so that a failure reported late is matched to its recording.
    int m_recordingNumber;
    // Written by a pump that failed, before it gives the token back; read after that.
    CString m_pumpError;
    // Sound the ring had to drop in the last take (bytes), written by its pump as it ends,
    // before it gives the token back.
    long long m_droppedBytes;
    // The output path of the take whose MP3 stream is open (empty while none is), and whether
    // the write probe created the file for it.
    CString m_takePath;
    bool m_bTakeCreatedFile;
    // Full paths, short names spelled out, of the files that takes of this window have written
    // into: recording over them again asks nothing.
    std::vector<CString> m_recordedFiles;
    // The UI thread's own apartment, for the recording graph and the player, entered when the
    // window opens and left when it is destroyed.
    bool m_bInApartment;
};
