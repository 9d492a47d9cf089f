#pragma once
// Hobwick exports its classes and static functions by their decorated names.

#ifdef HOBWICK_BUILD
#define HOBWICK_API __declspec(dllexport)
#else
#define HOBWICK_API __declspec(dllimport)
#endif
