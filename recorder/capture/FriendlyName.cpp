/*
 * Asks the property bag for a BSTR and copies it into a CString before VariantClear frees the
 * string.
 */
#include "FriendlyName.h"

#include <oleauto.h>

CString ReadFriendlyName(IPropertyBag* pBag)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = nullptr;
    CString name;
    if (SUCCEEDED(pBag->Read(L"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR && value.bstrVal)
        name = value.bstrVal;
    VariantClear(&value);
    return name;
}
