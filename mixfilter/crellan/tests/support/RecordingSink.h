#pragma once
// A renderer that records, in order, every sample, end of stream and flush it receives.
// It says its Receive never blocks, so stream control forwarded through an output queue
// reaches it on the caller's thread.

#include <streams.h>

#include <mutex>
#include <string>
#include <vector>

class RecordingSink : public CBaseFilter {
public:
    struct Event {
        std::string kind; // "sample", "eos", "begin-flush", "end-flush"
        std::vector<BYTE> bytes;
        bool timeValid;
        REFERENCE_TIME start;
        REFERENCE_TIME stop;
        long bufferSize;
    };

    RecordingSink();
    ~RecordingSink() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;

    IPin* Input();
    std::vector<Event> Events() const;
    std::vector<std::string> Kinds() const;
    void Clear();
    // What Receive answers after recording a sample; S_OK unless set.
    void SetReceiveResult(HRESULT result) { m_receiveResult = result; }

private:
    class Pin;
    void Record(Event event);

    CCritSec m_lock;
    Pin* m_pin;
    mutable std::mutex m_eventsLock;
    std::vector<Event> m_events;
    volatile HRESULT m_receiveResult = S_OK;
};
