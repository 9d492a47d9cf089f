#include "DSCaptureSession.h"

DSCaptureSession::DSCaptureSession() : m_pEnumGraph(nullptr), m_pRecordingGraph(nullptr)
{
    // A thread already in COM, in either apartment, is no error.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    m_pEnumGraph = new DSGraph();
}

DSCaptureSession::~DSCaptureSession()
{
    ReleaseRecordingGraph();
    delete m_pEnumGraph;
    m_pEnumGraph = nullptr;
    CoUninitialize();
}

void DSCaptureSession::ReleaseRecordingGraph()
{
    delete m_pRecordingGraph;
    m_pRecordingGraph = nullptr;
    for (DSCaptureDevice* pDevice : m_devices)
        delete pDevice;
    m_devices.clear();
}

void DSCaptureSession::BuildRecordingGraphFrom(IBaseFilter** ppMixer, const CaptureFormat* pFormat, int count,
                                               const wchar_t* const* names)
{
    m_pRecordingGraph = new DSAudioGraph();
    const DSFilterList filters = BindCaptureDevices(count, names);
    *ppMixer = m_pRecordingGraph->BuildAudioMixerChain(filters);
    if (m_pRecordingGraph->AddSampleGrabber(filters, pFormat, *ppMixer) < 0) {
        delete m_pRecordingGraph;
        m_pRecordingGraph = nullptr;
    }
}

DSFilterList DSCaptureSession::BindCaptureDevices(int count, const wchar_t* const* names)
{
    DSFilterList filters;
    for (int i = 0; i < count && names[i] && names[i][0]; ++i) {
        DSAudioCaptureDevice* pDevice = new DSAudioCaptureDevice();
        if (pDevice->BindByDisplayName(names[i]) < 0) {
            delete pDevice;
            continue;
        }
        m_devices.push_back(pDevice);
        filters.push_back(pDevice->GetFilter());
    }
    return filters;
}

void DSCaptureSession::Run()
{
    if (IMediaControl* pControl = RecordingGraphControl()) {
        pControl->Run();
        pControl->Release();
    }
}

void DSCaptureSession::Pause()
{
    if (IMediaControl* pControl = RecordingGraphControl()) {
        pControl->Pause();
        pControl->Release();
    }
}

void DSCaptureSession::Stop()
{
    if (IMediaControl* pControl = RecordingGraphControl()) {
        pControl->Stop();
        pControl->Release();
    }
}

IMediaControl* DSCaptureSession::RecordingGraphControl() const
{
    if (!m_pRecordingGraph || !m_pRecordingGraph->GetGraphBuilder())
        return nullptr;
    IMediaControl* pControl = nullptr;
    if (FAILED(m_pRecordingGraph->GetGraphBuilder()->QueryInterface(IID_IMediaControl,
                                                                     reinterpret_cast<void**>(&pControl))))
        return nullptr;
    return pControl;
}
