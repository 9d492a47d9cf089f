#pragma once
// The two policy-configuration interfaces of Windows 6 and later that make a capture
// endpoint visible and the default. They are not documented; the program calls only their
// last two operations, by place, so the operations before those are declared as slots.

#include <windows.h>
#include <mmdeviceapi.h>

// Windows 6.0.
inline constexpr CLSID CLSID_EndpointPolicy60 = {
    0x294935CE, 0xF637, 0x4E7C, {0xA4, 0x1B, 0xAB, 0x25, 0x54, 0x60, 0xB8, 0x62}};
inline constexpr IID IID_IEndpointPolicy60 = {
    0x568B9108, 0x44BF, 0x40B4, {0x90, 0x06, 0x86, 0xAF, 0xE5, 0xB5, 0xA6, 0x20}};
// Windows after 6.0.
inline constexpr CLSID CLSID_EndpointPolicy = {
    0x870AF99C, 0x171D, 0x4F9E, {0xAF, 0x0D, 0xE6, 0x3D, 0xF4, 0x0C, 0x2B, 0xC9}};
inline constexpr IID IID_IEndpointPolicy = {
    0xF8679F50, 0x850A, 0x41CF, {0x9C, 0x72, 0x43, 0x0F, 0x29, 0x02, 0x90, 0xC8}};

// The nine operations both interfaces begin with, none of them used.
class IEndpointPolicySlots : public IUnknown {
public:
    virtual HRESULT STDMETHODCALLTYPE Unused0() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused1() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused2() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused3() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused4() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused5() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused6() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused7() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused8() = 0;
};

class IEndpointPolicy60 : public IEndpointPolicySlots {
public:
    virtual HRESULT STDMETHODCALLTYPE SetDefault(LPCWSTR endpointId, ERole role) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVisibility(LPCWSTR endpointId, INT visible) = 0;
};

// After 6.0 one more unused operation comes before the two the program calls.
class IEndpointPolicy : public IEndpointPolicySlots {
public:
    virtual HRESULT STDMETHODCALLTYPE Unused9() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDefault(LPCWSTR endpointId, ERole role) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVisibility(LPCWSTR endpointId, INT visible) = 0;
};
