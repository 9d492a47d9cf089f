#pragma once
// The IUnknown of a test COM object that implements one interface besides it: it answers
// both, counts its references and deletes itself at the last Release.

#include <windows.h>
#include <objbase.h>

template <class Interface, const IID& InterfaceId>
class SingleInterface : public Interface {
public:
    virtual ~SingleInterface() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, InterfaceId)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_references); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = InterlockedDecrement(&m_references);
        if (left == 0)
            delete this;
        return left;
    }

private:
    LONG m_references = 1;
};
