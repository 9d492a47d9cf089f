#pragma once
// The mixer's property page. The mixer publishes no parameters, so the page has no
// controls; it exists so that hosts can show the filter's properties like any other's.

#include "FilterPropertiesBase.h"

class AudioMixingProperties : public FilterPropertiesBase {
public:
    // The factory function of the page's class; NULL and E_OUTOFMEMORY without memory.
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    HRESULT UpdateControlsFromSettings() override;

private:
    explicit AudioMixingProperties(LPUNKNOWN pUnk);
};
