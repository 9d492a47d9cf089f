// A DLL that exports something, but no DllGetClassObject.

#include <windows.h>

extern "C" __declspec(dllexport) int HobwickNoFactoryAnswer()
{
    return 42;
}
