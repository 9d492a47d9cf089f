/*
 * Implements a sink filter with one input pin that turns the calls it receives into a log of
 * events. The pin's methods run on the delivering thread and append through Record, while a test
 * reads copies through Events or Kinds. The log has its own mutex, apart from the filter's lock,
 * so reading it does not hold up state changes.
 */
#include "RecordingSink.h"

// {0B7E8C1A-6D2F-4C3E-A1B4-5F6E7D8C9A02}
static const CLSID CLSID_RecordingSink = {
    0x0b7e8c1a, 0x6d2f, 0x4c3e, {0xa1, 0xb4, 0x5f, 0x6e, 0x7d, 0x8c, 0x9a, 0x02}};

class RecordingSink::Pin : public CBaseInputPin {
public:
    Pin(RecordingSink* filter, HRESULT* phr)
        : CBaseInputPin(L"RecordingSink pin", filter, &filter->m_lock, phr, L"In"),
          m_sink(filter)
    {
    }

    HRESULT CheckMediaType(const CMediaType* pmt) override
    {
        // Any audio type is accepted, whatever its format; S_FALSE counts as a refusal.
        return IsEqualGUID(*pmt->Type(), MEDIATYPE_Audio) ? S_OK : S_FALSE;
    }

    STDMETHODIMP Receive(IMediaSample* sample) override
    {
        // The base class checks first whether the pin can take data. During a flush it answers
        // S_FALSE, and such a sample is not recorded.
        HRESULT hr = CBaseInputPin::Receive(sample);
        if (hr != S_OK)
            return hr;
        Event event = {"sample", {}, false, 0, 0, sample->GetSize()};
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // The bytes are copied because the buffer can be reused once the sample is released.
        event.bytes.assign(data, data + sample->GetActualDataLength());
        event.timeValid = sample->GetTime(&event.start, &event.stop) == S_OK;
        m_sink->Record(event);
        return m_sink->m_receiveResult;
    }

    STDMETHODIMP ReceiveCanBlock() override { return S_FALSE; }

    STDMETHODIMP EndOfStream() override
    {
        m_sink->Record({"eos", {}, false, 0, 0, 0});
        return S_OK;
    }

    STDMETHODIMP BeginFlush() override
    {
        m_sink->Record({"begin-flush", {}, false, 0, 0, 0});
        return CBaseInputPin::BeginFlush();
    }

    STDMETHODIMP EndFlush() override
    {
        // Recorded before the base class accepts data again, so a sample let in after the flush
        // comes later in the log.
        m_sink->Record({"end-flush", {}, false, 0, 0, 0});
        return CBaseInputPin::EndFlush();
    }

private:
    RecordingSink* m_sink;
};

RecordingSink::RecordingSink()
    : CBaseFilter(L"RecordingSink", nullptr, &m_lock, CLSID_RecordingSink), m_pin(nullptr)
{
    HRESULT hr = S_OK;
    m_pin = new Pin(this, &hr);
}

RecordingSink::~RecordingSink()
{
    // The kit's pins pass their reference counting to the filter, so the filter deletes its pin
    // directly.
    delete m_pin;
}

CBasePin* RecordingSink::GetPin(int n)
{
    return n == 0 ? m_pin : nullptr;
}

IPin* RecordingSink::Input()
{
    return m_pin;
}

void RecordingSink::Record(Event event)
{
    std::lock_guard<std::mutex> lock(m_eventsLock);
    m_events.push_back(std::move(event));
}

std::vector<RecordingSink::Event> RecordingSink::Events() const
{
    std::lock_guard<std::mutex> lock(m_eventsLock);
    return m_events;
}

std::vector<std::string> RecordingSink::Kinds() const
{
    std::vector<std::string> kinds;
    // Events takes the lock itself and std::mutex is not recursive, so the lock must not be held
    // here.
    for (const Event& event : Events())
        kinds.push_back(event.kind);
    return kinds;
}

void RecordingSink::Clear()
{
    std::lock_guard<std::mutex> lock(m_eventsLock);
    m_events.clear();
}
