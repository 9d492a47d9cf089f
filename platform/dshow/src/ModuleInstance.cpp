#include "FactoryTemplate.h"

// Apart from the entry points, so that a program using the kit does not need g_Templates.
HINSTANCE g_hInst = nullptr;
