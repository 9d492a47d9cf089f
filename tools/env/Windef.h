/* LAME's DLL source includes <Windef.h>; MinGW's header is lower-case. */
#include <windef.h>
