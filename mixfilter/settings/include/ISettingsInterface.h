#pragma once
// The named-parameter interface a filter publishes for its settings. Names and values
// cross it as zero-terminated 8-bit strings; results come back in buffers the caller owns
// and sizes, so no memory allocated by the callee crosses it.

#include <objbase.h>

// {388EEF20-40CC-4752-A0FF-66AA5C4AF8FA}
extern "C" const IID IID_ISettingsInterface;

#undef INTERFACE
#define INTERFACE ISettingsInterface
DECLARE_INTERFACE_(ISettingsInterface, IUnknown)
{
    // Writes the value text and a zero byte; `length` receives the text length without it.
    STDMETHOD(GetParameter)(const char* name, unsigned int bufferSize, char* buffer,
                            unsigned int* length) PURE;
    // E_INVALIDARG for a text that is no value of the parameter's type, E_FAIL for a name
    // not registered, a read-only parameter or a value not allowed; the old value stays.
    STDMETHOD(SetParameter)(const char* name, const char* value) PURE;
    // One line per parameter; no length is returned.
    STDMETHOD(GetParameterSettings)(char* buffer, unsigned int bufferSize) PURE;
};
#undef INTERFACE

__CRT_UUID_DECL(ISettingsInterface, 0x388eef20, 0x40cc, 0x4752, 0xa0, 0xff, 0x66, 0xaa, 0x5c,
                0x4a, 0xf8, 0xfa)
