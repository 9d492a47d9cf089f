// Test programs build filters on the kit without being COM servers, but the kit's filter
// registration code (pulled in by every CBaseFilter) refers to a server's template table.
// An empty table satisfies it.

#include <streams.h>

CFactoryTemplate g_Templates[1] = {};
int g_cTemplates = 0;
