#pragma once
// The real main window driven as a user records with it: the path typed into the path box,
// the transport buttons clicked, the state word and the title read back, and the times at
// which the recording graph was started and stopped.

#include <windows.h>

#include <string>

#include "MainWindowSession.h"

class RecordingWindow : public MainWindowSession {
public:
    // Opens the window and waits until Record works.
    RecordingWindow();

    void TypePath(const std::wstring& path);
    // BM_CLICK on the control; returns when its handler has run.
    void Click(int id);
    int State();

    // Record pressed on a fresh or a paused recording: the graph runs from the moment the
    // click returns. Stop pressed: the graph stops before the click returns.
    void Record();
    void Pause();
    void Stop();

    // Seconds since an arbitrary start, from the performance counter.
    static double Now();
    // Seconds the graph ran: from each Record click's return to the following Pause or Stop
    // click's start, summed.
    double RecordedSeconds() const { return m_recorded; }

    // Keeps recording (or pausing) for that many seconds.
    void Keep(double seconds);

private:
    void EndRunning();

    double m_runningSince = -1;
    double m_recorded = 0;
};
