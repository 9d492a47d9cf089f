#pragma once
// The "FriendlyName" of a device moniker's property bag.

#include <windows.h>
#include <ocidl.h>

#include "afxstr.h"

// The name read as a BSTR; empty when it cannot be read.
CString ReadFriendlyName(IPropertyBag* pBag);
