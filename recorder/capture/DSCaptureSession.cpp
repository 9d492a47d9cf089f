#include "DSCaptureSession.h"

DSCaptureSession::DSCaptureSession()
    : m_pEnumGraph(nullptr), m_pRecordingGraph(nullptr), m_creatingThread(GetCurrentThreadId()),
      m_inCreatingApartment(false)
{
    // A thread already in the apartment only counts up, and leaves as often; one in the
    // other apartment has nothing to leave.
    m_inCreatingApartment = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    m_pEnumGraph = new DSGraph();
}

DSCaptureSession::~DSCaptureSession()
{
    ReleaseRecordingGraph();
    delete m_pEnumGraph;
    m_pEnumGraph = nullptr;
    if (m_inCreatingApartment && GetCurrentThreadId() == m_creatingThread)
        CoUninitialize();
}

void DSCaptureSession::LeaveCreatingThread()
{
    if (GetCurrentThreadId() != m_creatingThread)
        return;
    m_pEnumGraph->ReleaseComObjects();
    if (m_inCreatingApartment)
        CoUninitialize();
    m_inCreatingApartment = false;
}

void DSCaptureSession::ReleaseRecordingGraph()
{
    if (m_pendingStop) {
        // Deleting the graph would stop it once more, and wait as long as its stop does.
        DSAudioGraph* const graph = m_pRecordingGraph;
        const std::vector<DSCaptureDevice*> devices = m_devices;
        m_pendingStop->LeaveBehind([graph, devices] {
            delete graph;
            for (DSCaptureDevice* pDevice : devices)
                delete pDevice;
        });
        m_pendingStop.reset();
        m_pRecordingGraph = nullptr;
        m_devices.clear();
        return;
    }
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
    *ppMixer = m_pRecordingGraph->BuildAudioMixerChain(filters, pFormat);
    if (m_pRecordingGraph->AddSampleGrabber(filters, *ppMixer) < 0) {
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

HRESULT DSCaptureSession::Run()
{
    IMediaControl* pControl = RecordingGraphControl();
    if (!pControl)
        return E_UNEXPECTED;
    const HRESULT hr = pControl->Run();
    pControl->Release();
    if (FAILED(hr))
        StopEveryFilter();
    return hr;
}

// A graph manager whose Run fails at one filter may leave those it had paused before it
// paused, with its own state still stopped, so that its Stop reaches none of them (Wine's
// does). A paused filter refuses to disconnect, and removing it from the graph would then
// fail each time the graph is let go of. Each filter is stopped itself; a stopped one stays so.
void DSCaptureSession::StopEveryFilter()
{
    IEnumFilters* pEnum = nullptr;
    if (FAILED(m_pRecordingGraph->GetGraphBuilder()->EnumFilters(&pEnum)))
        return;
    IBaseFilter* pFilter = nullptr;
    while (pEnum->Next(1, &pFilter, nullptr) == S_OK) {
        pFilter->Stop();
        pFilter->Release();
    }
    pEnum->Release();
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

bool DSCaptureSession::StopWithin(DWORD boundMs)
{
    if (m_pendingStop) {
        if (!m_pendingStop->Wait(boundMs))
            return false;
        m_pendingStop.reset();
        return true;
    }
    IMediaControl* pControl = RecordingGraphControl();
    if (!pControl)
        return true;
    std::shared_ptr<DSGraphStop> stop = DSGraphStop::Start(pControl);
    pControl->Release();
    if (stop->Wait(boundMs))
        return true;
    m_pendingStop = std::move(stop);
    return false;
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
