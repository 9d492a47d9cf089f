#pragma once
// Self-registration of a kit server from g_Templates: the class keys under
// HKEY_CLASSES_ROOT and the filters' setup data in the filter mapper.

#include <windows.h>

#include "FactoryTemplate.h"

// bRegister TRUE writes the class keys, then registers each filter that has setup data
// (IFilterMapper2, or IFilterMapper where the first is missing). FALSE removes the filters
// from the mapper, then the class keys with everything under them.
HRESULT AMovieDllRegisterServer2(BOOL bRegister);

// The filter mapper part for one filter's setup data.
HRESULT AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER* pFilter, BOOL bRegister);
