/*
 * Stores each of the worker's results and posts its message under one mutex, which the Take
 * methods lock too, so a handler started by the message finds the result in place. DetachWindow
 * clears the handle under the same lock, so no post is under way once it returns.
 */
#include "StartupHandover.h"

#include <utility>

CStartupHandover::CStartupHandover(HWND window, const wchar_t* programFolder, const wchar_t* cfgPath,
                                   std::unique_ptr<CRecordingDeviceList> deviceList)
    : m_window(window), m_programFolder(programFolder), m_cfgPath(cfgPath), m_deviceList(std::move(deviceList))
{
}

void CStartupHandover::PostToWindow(UINT message)
{
    // Posting doesn't wait for the handler, so holding the mutex here cannot deadlock with the UI
    // thread.
    if (m_window)
        ::PostMessageW(m_window, message, 0, 0);
}

void CStartupHandover::DeliverPath(const CString& path)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    m_path = path;
    PostToWindow(WM_STARTUP_PATH);
}

void CStartupHandover::DeliverDone(std::unique_ptr<DSCaptureSession> session)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    m_session = std::move(session);
    PostToWindow(WM_STARTUP_DONE);
}

CString CStartupHandover::TakePath()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_path;
}

DSCaptureSession* CStartupHandover::TakeSession()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_session.release();
}

void CStartupHandover::DetachWindow()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    m_window = nullptr;
}
