/*
 * Exports marked declarations when LARKAFX_BUILD is defined and imports them otherwise.
 */
#pragma once

#ifdef LARKAFX_BUILD
#define LARKAFX_API __declspec(dllexport)
#else
#define LARKAFX_API __declspec(dllimport)
#endif
