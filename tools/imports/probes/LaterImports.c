/* A program that imports what Windows XP SP3 lacks, for the check of the check: GetThreadId
   by name (declared with no version guard) and a kernel32 function by ordinal only. */
#include <windows.h>

void WINAPI OrdinalOnly(void);

int main(void)
{
    OrdinalOnly();
    return (int)GetThreadId(GetCurrentThread());
}
