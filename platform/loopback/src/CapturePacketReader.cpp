/*
 * Polls a capture stream and moves its packets onto the timeline in two steps. TakeOne converts
 * packets one by one into a shared buffer and notes where the values of each lie; once the stream
 * is empty or fails, WriteTaken dates the whole batch against a single clock reading and writes it
 * in order. The dating needs the full batch, because a packet's arrival depends on how many frames
 * came after it. ReadCapturePackets repeats this until a signal, a failure or a long quiet ends
 * it.
 */
#include "CapturePacketReader.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const DWORD kPollMs = 5;
// A performance-counter position this close to the arrival is the packet's capture time.
const double kLargestQpcDisagreementSeconds = 0.05;
const double kQpcUnitsPerSecond = 1e7;

} // namespace

// A mix rate of 0 is kept as 1, as WriteTaken divides by it. The clock member is declared before
// the last packet time, whose initial value calls it.
CapturePacketReader::CapturePacketReader(MixFormatConverter* pConverter, PacketTimeline* pTimeline, DWORD mixRate,
                                         RealTimePacer::Clock clock)
    : m_pConverter(pConverter),
      m_pTimeline(pTimeline),
      m_mixRate(mixRate > 0 ? mixRate : 1),
      m_clock(std::move(clock)),
      m_lastPacketSeconds(m_clock())
{
    m_pTimeline->NewStream(mixRate, m_lastPacketSeconds);
}

HRESULT CapturePacketReader::TakeAvailable(IAudioCaptureClient* pCapture)
{
    m_converted.clear();
    m_taken.clear();
    HRESULT hr = S_OK;
    bool none = false;
    while (SUCCEEDED(hr) && !none) {
        hr = TakeOne(pCapture, &none);
    }
    WriteTaken();
    return hr;
}

HRESULT CapturePacketReader::TakeOne(IAudioCaptureClient* pCapture, bool* pNone)
{
    UINT32 packetFrames = 0;
    HRESULT hr = pCapture->GetNextPacketSize(&packetFrames);
    if (FAILED(hr)) {
        return hr;
    }
    *pNone = packetFrames == 0;
    if (*pNone) {
        return S_OK;
    }
    BYTE* pData = nullptr;
    Taken taken = {};
    DWORD flags = 0;
    hr = pCapture->GetBuffer(&pData, &taken.packet.frames, &flags, &taken.packet.devicePosition, &taken.qpcPosition);
    if (FAILED(hr)) {
        return hr;
    }
    *pNone = hr == AUDCLNT_S_BUFFER_EMPTY;
    // An empty buffer is reported by a success code, so the failure check above lets it through.
    if (*pNone) {
        return S_OK;
    }
    taken.packet.discontinuity = (flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY) != 0;
    // Asked before Convert, so that it describes the converter as this packet finds it.
    taken.packet.heldFrames = static_cast<size_t>(std::llround(m_pConverter->DelayFrames()));
    // An index and not a pointer, as the buffer may move when later packets make it grow.
    taken.firstValue = m_converted.size();
    m_pConverter->Convert((flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0 ? nullptr : pData, taken.packet.frames, m_converted);
    taken.values = m_converted.size() - taken.firstValue;
    // The data is converted by now, since pData must not be used after the release. If the release
    // fails, the packet is not listed and its values are never written.
    hr = pCapture->ReleaseBuffer(taken.packet.frames);
    if (FAILED(hr)) {
        return hr;
    }
    m_taken.push_back(taken);
    return S_OK;
}

void CapturePacketReader::WriteTaken()
{
    if (m_taken.empty()) {
        return;
    }
    const double now = m_clock();
    m_lastPacketSeconds = now;
    m_read = true;
    UINT64 framesAfter = 0;
    for (const Taken& taken : m_taken) {
        framesAfter += taken.packet.frames;
    }
    // Example at 48000 Hz with three packets of 480 frames and now at 10.00: 1440, 960 and 480
    // frames count back to arrivals of 9.97, 9.98 and 9.99.
    for (Taken& taken : m_taken) {
        const double arrival = now - static_cast<double>(framesAfter) / m_mixRate;
        framesAfter -= taken.packet.frames;
        const double qpcSeconds = static_cast<double>(taken.qpcPosition) / kQpcUnitsPerSecond;
        // For an arrival of 9.97, a position of 9.95 agrees and is used as the earlier one; 9.98
        // agrees but is later, and 9.90 is too far off, so both leave the arrival.
        const bool qpcAgrees = taken.qpcPosition != 0 && std::fabs(qpcSeconds - arrival) <= kLargestQpcDisagreementSeconds;
        // Neither comes before the capture: the arrival is later when this thread polled
        // late, the stream's stamp when the endpoint's own thread took the packets late.
        taken.packet.stamped = qpcAgrees && qpcSeconds <= arrival;
        taken.packet.seconds = taken.packet.stamped ? qpcSeconds : arrival;
        m_pTimeline->Write(taken.packet, m_converted.data() + taken.firstValue, taken.values / 2);
    }
}

HRESULT ReadCapturePackets(IAudioCaptureClient* pCapture, MixFormatConverter* pConverter, PacketTimeline* pTimeline,
                           DWORD mixRate, HANDLE hStop, HANDLE hOutputChanged, const std::function<void()>& reading)
{
    CapturePacketReader reader(pConverter, pTimeline, mixRate);
    const HANDLE signals[] = {hStop, hOutputChanged};
    bool told = false;
    for (;;) {
        // The timeout sets the polling pace. With both events signalled the lower index is
        // returned, so a stop wins over a changed output.
        const DWORD signal = WaitForMultipleObjects(2, signals, FALSE, kPollMs);
        if (signal == WAIT_OBJECT_0) {
            return S_OK;
        }
        if (signal == WAIT_OBJECT_0 + 1) {
            return S_FALSE;
        }
        if (signal != WAIT_TIMEOUT) {
            return HRESULT_FROM_WIN32(GetLastError());
        }
        const HRESULT hr = reader.TakeAvailable(pCapture);
        // Checked before the failure below, so a stream that gave packets and failed in the same
        // pass still counts as read.
        if (reader.Read() && !told) {
            told = true;
            reading();
        }
        if (FAILED(hr)) {
            return hr;
        }
        if (reader.SecondsSinceLastPacket() >= kLongestQuietSeconds) {
            return S_FALSE;
        }
    }
}
