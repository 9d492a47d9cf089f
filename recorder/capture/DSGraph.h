#pragma once
// One DirectShow filter graph of the recorder, with the audio capture devices listed when
// it was made. The recording operations (mixer chain, Sample Grabber, capture pins) build
// the capture road: capture filters -> mixing filter -> Sample Grabber -> grabber callback.

#include <windows.h>
#include <strmif.h>

#include <map>
#include <vector>

#include "CaptureFormat.h"
#include "DSGrabberCallback.h"
#include "afxstr.h"

// Moniker display name -> "FriendlyName", in ordinal order of the display names' UTF-16
// code units.
typedef std::map<CString, CString> DSDeviceMap;
// Capture filters in mixer-input order; the list holds no references of its own.
typedef std::vector<IBaseFilter*> DSFilterList;

class DSGraph {
public:
    // Results of AddSampleGrabber and ConfigureCapturePin.
    static const int kDone = 0;
    static const int kFailed = -1;
    static const int kNoSuchFormat = -2;       // ConfigureCapturePin: the pin lacks the format
    static const int kGrabberNotConnected = -3; // AddSampleGrabber

    // Creates the filter graph manager (none on failure) and, with listDevices, lists the
    // capture devices into the device map. Each listing costs Wine five registry handles it
    // never closes, so only the graph whose map is read lists them.
    explicit DSGraph(bool listDevices = true);
    // Stops the graph and releases what it holds.
    virtual ~DSGraph();
    DSGraph(const DSGraph&) = delete;
    DSGraph& operator=(const DSGraph&) = delete;

    // One entry per audio capture device that can be instantiated and has a property bag.
    static void EnumAudioCaptureDevices(DSDeviceMap& devices);
    // The n-th pin (from 0) of that direction in enumeration order, with one reference for
    // the caller; null when there are not n + 1 of them.
    static IPin* GetPin(IBaseFilter* pFilter, PIN_DIRECTION direction, int n);

    // Creates the mixing filter from "Crellan.dll", adds it and the capture filters, asks
    // each capture pin for the format (ConfigureCapturePin) and then connects capture filter
    // i to mixer input i. A connection that fails is shown in a box and the next filter is
    // tried. Returns the mixer with one reference for the caller, or null (empty list, no
    // filter graph manager, no mixer).
    IBaseFilter* BuildAudioMixerChain(const DSFilterList& filters, const CaptureFormat* pFormat);
    // Tells the mixer the first capture filter's audio type, adds the Sample Grabber and
    // connects the mixer to the grabber. kDone, kFailed (no mixer, no grabber) or
    // kGrabberNotConnected.
    int AddSampleGrabber(const DSFilterList& filters, IBaseFilter* pMixer);
    // Sets the first output pin of the capture filter to that exact PCM format with six
    // buffers of 1323 frames, for its next connection. kDone, kFailed (no pin, no stream
    // configuration, format not read back) or kNoSuchFormat (the pin keeps its format).
    static int ConfigureCapturePin(IBaseFilter* pFilter, UINT32 sampleRate, UINT16 bitsPerSample, UINT16 channels);

    // Stops the graph and releases the Sample Grabber and the filter graph manager, as the
    // destructor does; the device map stays. For a graph kept after its thread leaves COM.
    void ReleaseComObjects();

    const DSDeviceMap& GetDeviceMap() const { return m_deviceMap; }
    // Null when the filter graph manager could not be created; no reference is added.
    IGraphBuilder* GetGraphBuilder() const { return m_pGraphBuilder; }
    // The callback, and through it the ring buffer, that the Sample Grabber feeds.
    DSGrabberCallback& GetGrabberCallback() { return m_grabberCallback; }

protected:
    DSDeviceMap m_deviceMap;
    IGraphBuilder* m_pGraphBuilder;
    ISampleGrabber* m_pSampleGrabber;
    DSGrabberCallback m_grabberCallback;
};
