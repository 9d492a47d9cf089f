// The block every empty CString points at: constant data, so it is ready before any static
// CString of any module is made, and it stays while any module that uses CString is loaded.

#include "afxstr.h"

const CStringEmptyBlock afxEmptyStringBlock = {{0, 0}, L'\0'};
