#pragma once
// What the start-up worker and the main window share. The closing window waits for the
// worker only so long, so everything it works on lives here, and the window and the worker
// each hold a reference: whichever lets go last frees it. The worker's results reach the
// window as posted messages that the window's UI thread answers by taking them from here;
// once the window is being destroyed nothing is posted to it any more, and what it did not
// take is freed here.

#include <windows.h>

#include <memory>
#include <mutex>

#include "afxwin.h"
#include "DSCaptureSession.h"
#include "RecordingDeviceList.h"

class CStartupHandover {
public:
    // Posted to the window: the proposed output path is ready (TakePath).
    static const UINT WM_STARTUP_PATH = WM_APP + 1;
    // Posted to the window: the capture session is made and the devices are scanned
    // (TakeSession); the window may build its panels.
    static const UINT WM_STARTUP_DONE = WM_APP + 2;

    // programFolder and cfgPath are copied; the device list is owned from here on.
    CStartupHandover(HWND window, const wchar_t* programFolder, const wchar_t* cfgPath,
                     std::unique_ptr<CRecordingDeviceList> deviceList);
    CStartupHandover(const CStartupHandover&) = delete;
    CStartupHandover& operator=(const CStartupHandover&) = delete;

    // The worker's side.
    const CString& ProgramFolder() const { return m_programFolder; }
    const CString& CfgPath() const { return m_cfgPath; }
    CRecordingDeviceList& DeviceList() { return *m_deviceList; }
    void DeliverPath(const CString& path);
    void DeliverDone(std::unique_ptr<DSCaptureSession> session);

    // The window's side, on its UI thread.
    CString TakePath();
    // The session for the window to own; null once taken.
    DSCaptureSession* TakeSession();
    // From this call on nothing is posted to the window.
    void DetachWindow();

private:
    // Posts while the window is attached; the caller holds m_mutex.
    void PostToWindow(UINT message);

    std::mutex m_mutex;
    HWND m_window;
    const CString m_programFolder;
    const CString m_cfgPath;
    const std::unique_ptr<CRecordingDeviceList> m_deviceList;
    CString m_path;
    // Freed here, on whichever side lets go last, when the window never took it.
    std::unique_ptr<DSCaptureSession> m_session;
};
