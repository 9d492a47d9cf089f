#pragma once
// CMultiIOBaseFilter: the base of filters with any number of input and output pins. It owns
// the pins, keeps the media types each direction accepts, and turns every pin event into a
// hook that carries the pin's index, so a derived filter writes one handler per event.
//
// This declaration is shared with programs that call SetMediaType directly on the filter
// object: CBaseFilter stays the first and only base, and the virtual operations keep their
// order, with nothing inserted before SetMediaType.
//
// Locks: m_csFilter (state changes, connection, activation, passing flushes on) and
// m_csReceive (every input's Receive and EndOfStream). A thread that needs both takes
// m_csFilter first.

#include <streams.h>

#include <map>
#include <memory>
#include <vector>

#include "MediaTypeEntry.h"
#include "MultiIOPins.h"

class CMultiIOBaseFilter : public CBaseFilter {
    friend class CMultiIOInputPin;
    friend class CMultiIOOutputPin;

public:
    // Creates no pins: the derived constructor calls CreateInitialPins once its own members
    // are ready, since the hooks cannot reach it before.
    CMultiIOBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CLSID clsid);
    ~CMultiIOBaseFilter() override;

    // Inputs first, then outputs, in one numbering; no reference is added.
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    // The hooks, in this order.
    virtual HRESULT CheckInputType(const CMediaType* pmt);
    // A failure (no spare pin could be made) fails the pin's connection.
    virtual HRESULT CompleteConnect(int nIndex, PIN_DIRECTION dir);
    virtual void BreakConnect(int nIndex);
    virtual HRESULT Receive(IMediaSample* pSample, int nIndex) = 0;
    // A buffer from output pin nOutputIndex's allocator carrying the flags and times that
    // input pin nInputIndex recorded for the last sample it accepted.
    virtual HRESULT InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample, int nInputIndex,
                                           int nOutputIndex);
    virtual int GetInitialInputPinCount();
    virtual int GetInitialOutputPinCount();
    virtual bool CanAddInputPin();
    virtual bool CanAddOutputPin();
    virtual void RegisterInputTypes() = 0;
    virtual void RegisterOutputTypes() = 0;
    virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties, int nIndex) = 0;
    virtual HRESULT CheckOutputType(const CMediaType* pmt);
    virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType, int nIndex) = 0;
    virtual HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt, int nIndex);
    virtual HRESULT EndOfStream(int nIndex);
    virtual HRESULT BeginFlush(int nIndex);
    virtual HRESULT EndFlush(int nIndex);
    virtual HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate, int nIndex);

    // The kit's Stop under both locks: no Receive or EndOfStream hook is under way while the
    // pins are made inactive, so a hook never delivers into an output queue being deleted.
    STDMETHODIMP Stop() override;

protected:
    typedef std::vector<std::unique_ptr<MediaTypeEntry>> MediaTypeList;
    typedef std::map<int, MediaTypeList> PinMediaTypeMap;

    // Creates the initial pins and registers the types; later calls do nothing. Fails, with
    // the pins made so far kept, when a pin cannot be made: the filter is then unusable.
    HRESULT CreateInitialPins();
    // nPinIndex -1: every pin of that direction; otherwise only the pin with that index.
    void AddInputMediaType(const GUID* pMajorType, const GUID* pSubType, const GUID* pFormatType, int nPinIndex);
    void AddOutputMediaType(const GUID* pMajorType, const GUID* pSubType, const GUID* pFormatType, int nPinIndex);
    // Append one pin named after its index; no pin is added on failure.
    HRESULT CreateInputPin();
    HRESULT CreateOutputPin();

    std::vector<CMultiIOInputPin*> m_InputPins;   // one reference held on each
    std::vector<CMultiIOOutputPin*> m_OutputPins; // likewise
    CCritSec m_csFilter;
    CCritSec m_csReceive;
    bool m_bPinsCreated;
    MediaTypeList m_InputTypes;
    MediaTypeList m_OutputTypes;
    PinMediaTypeMap m_InputPinTypes;
    PinMediaTypeMap m_OutputPinTypes;

private:
    // Appends a pin of that class named after its prefix and index, holding one reference.
    template <class Pin>
    HRESULT AppendPin(std::vector<Pin*>& pins, const char* namePrefix);
    static void AddMediaType(MediaTypeList& allPins, PinMediaTypeMap& perPin, const GUID* pMajorType,
                             const GUID* pSubType, const GUID* pFormatType, int nPinIndex);
    static HRESULT MatchMediaTypeList(const CMediaType* pmt, const MediaTypeList& list);
    static HRESULT CheckMediaTypeLists(const CMediaType* pmt, const MediaTypeList& allPins,
                                       const PinMediaTypeMap& perPin);
};
