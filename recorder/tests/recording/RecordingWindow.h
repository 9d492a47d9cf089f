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

    // Record pressed on a fresh or a paused recording: the recording runs from some moment
    // during the click. Pause or Stop pressed: it ends during the click. Where in the click is
    // not known from here: on a busy machine the window's thread may take a while to get to
    // the click and to answer it.
    void Record();
    void Pause();
    void Stop();

    // Seconds since an arbitrary start, from the performance counter.
    static double Now();
    // Seconds the recording ran, summed over its stretches: at least from each Record click's
    // return to the start of the following Pause or Stop click, at most from the Record
    // click's start to the return of the Pause or Stop click.
    double RecordedAtLeast() const { return m_recordedAtLeast; }
    double RecordedAtMost() const { return m_recordedAtMost; }
    // The middle of the two, as one figure.
    double RecordedSeconds() const { return (m_recordedAtLeast + m_recordedAtMost) / 2; }

    // Keeps recording (or pausing) for that many seconds.
    void Keep(double seconds);

private:
    // Clicks the button; the times just before the click and just after it returned.
    struct ClickTimes {
        double sent;
        double returned;
    };
    ClickTimes TimedClick(int id);
    void EndRunning(const ClickTimes& ended);

    bool m_running = false;
    ClickTimes m_started = {0, 0};
    double m_recordedAtLeast = 0;
    double m_recordedAtMost = 0;
};
