// The capture test server's filters are listed among the audio capture devices while this
// test program runs.

#include "CaptureTesting.h"

namespace {

::testing::Environment* const g_captureDevices = ::testing::AddGlobalTestEnvironment(new CaptureDevicesEnvironment);

} // namespace
