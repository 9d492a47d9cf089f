#pragma once
// The COM apartment the calling thread has entered: "STA" (the main one included), "MTA",
// or "none". A thread that has not entered COM while another thread holds the process's
// multithreaded apartment counts as "none", though COM reports it as an implicit member.

#include <objbase.h>

#include <string>

inline std::wstring ThreadApartment()
{
    // Windows 7's call, looked up as the tree builds for Windows XP's API.
    using GetApartmentType = HRESULT(WINAPI*)(APTTYPE* type, APTTYPEQUALIFIER* qualifier);
    const auto getApartmentType = reinterpret_cast<GetApartmentType>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ole32.dll"), "CoGetApartmentType")));
    APTTYPE type = APTTYPE_CURRENT;
    APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_NONE;
    if (!getApartmentType || FAILED(getApartmentType(&type, &qualifier)) || qualifier == APTTYPEQUALIFIER_IMPLICIT_MTA)
        return L"none";
    return type == APTTYPE_MTA ? L"MTA" : L"STA";
}
