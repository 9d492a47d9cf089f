/*
 * Checks how a Windows version number is sorted into classes: majors below 6 count as XP, 6.0
 * alone as Vista, and 6.1 and later, up to 10.0, as Windows 7.
 */
#include <gtest/gtest.h>

#include "OsVersion.h"

namespace {

TEST(OsVersion, TheClassFollowsMajorAndMinorVersion)
{
    struct {
        DWORD major, minor, osClass;
    } cases[] = {{4, 0, OS_CLASS_XP}, {5, 1, OS_CLASS_XP},    {5, 2, OS_CLASS_XP},   {6, 0, OS_CLASS_VISTA},
                 {6, 1, OS_CLASS_WIN7}, {6, 2, OS_CLASS_WIN7}, {10, 0, OS_CLASS_WIN7}};
    for (const auto& c : cases) {
        // The rest of the structure stays zero, so the class must follow from the two numbers set
        // below.
        OSVERSIONINFOW version = {};
        version.dwMajorVersion = c.major;
        version.dwMinorVersion = c.minor;
        EXPECT_EQ(OsClassOf(version), c.osClass) << c.major << "." << c.minor;
    }
}

}  // namespace
