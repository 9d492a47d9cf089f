/*
 * Checks the arithmetic that turns a control's level into a slider position and back, without any
 * real audio device. Each test builds a Control with chosen bounds and level, passes its
 * VolumeControl to the mapping functions and compares the answers with worked values. Two regimes
 * are covered: with an endpoint attached on the Vista and Windows 7 classes, the level is a scalar
 * from 0 to 1 spread over the decibel bounds; otherwise the level is the position itself. The
 * round-trip test joins both directions, writing each computed level back into the control before
 * asking for its position.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "LevelSliderMapping.h"
#include "OsVersion.h"
#include "RecordingEndpointVolume.h"

namespace {

// A control as a controller leaves it, with or without the endpoint attached.
struct Control {
    // The control points at the endpointVolume inside the same object, so a copied Control would
    // still point into the original; the tests construct each one in place.
    Control(float minimum, float maximum, float level, bool endpoint) : endpointVolume(minimum, maximum, level)
    {
        control.minimum = minimum;
        control.maximum = maximum;
        control.level = level;
        if (endpoint) {
            // The reference is counted before the pointer is stored, so the control holds one of
            // its own.
            endpointVolume.AddRef();
            control.endpointVolume = &endpointVolume;
        }
    }
    // Declared before control, so it is destroyed after it and the pointer in control stays valid
    // through the control's destruction.
    RecordingEndpointVolume endpointVolume;
    VolumeControl control;
};

TEST(LevelSliderMapping, TheSliderRangeIsTheControlsBoundsTruncatedTowardZero)
{
    struct {
        float minimum, maximum;
        int low, high;
    } cases[] = {{-100.0f, 0.0f, -100, 0}, {-96.5f, 12.75f, -96, 12}, {0.0f, 65535.0f, 0, 65535}};
    for (const auto& c : cases) {
        Control control(c.minimum, c.maximum, 0.0f, true);
        // Both start at 1, a value no case expects, so an output left unwritten fails the
        // comparison.
        int low = 1, high = 1;
        SliderRangeForControl(control.control, &low, &high);
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(high, c.high);
    }
}

TEST(LevelSliderMapping, WithAnEndpointTheSliderRunsLinearlyInTheScalarOverTheDecibelRange)
{
    // The position is rounded to the nearest step: scalar 0.333 over -100 to 0 gives -66.7, hence
    // -67. With bounds -96.5 and 12.75 the slider spans -96 to 12, and 0.25 of those 108 steps
    // gives -69. Scalars outside 0 to 1 land on the nearer end, so 1.7 gives 0 and -0.2 gives
    // -100.
    struct {
        DWORD osClass;
        float minimum, maximum, scalar;
        int position;
    } cases[] = {
        {OS_CLASS_WIN7, -100.0f, 0.0f, 1.0f, 0},     {OS_CLASS_WIN7, -100.0f, 0.0f, 0.0f, -100},
        {OS_CLASS_WIN7, -100.0f, 0.0f, 0.5f, -50},   {OS_CLASS_WIN7, -100.0f, 0.0f, 0.333f, -67},
        {OS_CLASS_VISTA, -96.5f, 12.75f, 0.25f, -69}, {OS_CLASS_VISTA, -10.0f, 10.0f, 0.75f, 5},
        {OS_CLASS_WIN7, -100.0f, 0.0f, 1.7f, 0},     {OS_CLASS_WIN7, -100.0f, 0.0f, -0.2f, -100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scalar);
        Control control(c.minimum, c.maximum, c.scalar, true);
        EXPECT_EQ(SliderPositionForLevel(c.osClass, control.control), c.position);
    }
    Control control(-100.0f, 0.0f, 1.0f, true);
    // The inverse over the same 100 steps: -25 lies 75 steps above the low end, hence 0.75.
    // Positions beyond the ends, -101 and 3, are clamped to 0 and 1.
    const struct {
        int position;
        float level;
    } back[] = {{0, 1.0f}, {-100, 0.0f}, {-25, 0.75f}, {-101, 0.0f}, {3, 1.0f}};
    for (const auto& b : back)
        EXPECT_FLOAT_EQ(LevelForSliderPosition(OS_CLASS_WIN7, control.control, b.position), b.level) << b.position;
}

TEST(LevelSliderMapping, EveryPositionComesBackFromItsLevelAndEveryLevelToWithinHalfAStep)
{
    // The ranges include fractional bounds and a very short one: -1.5 to 0 truncates to -1 to 0,
    // which leaves two positions. Each range must keep high above low after truncation, because
    // the step width below divides by their difference.
    for (const auto& range : {std::make_pair(-100.0f, 0.0f), std::make_pair(-96.5f, 12.75f),
                              std::make_pair(-34.0f, 10.0f), std::make_pair(-1.5f, 0.0f)}) {
        Control control(range.first, range.second, 0.0f, true);
        int low = 0, high = 0;
        SliderRangeForControl(control.control, &low, &high);
        for (int position = low; position <= high; ++position) {
            // The level goes back into the same control, so the next call reads exactly the float
            // the first one produced, rounding error included.
            control.control.level = LevelForSliderPosition(OS_CLASS_WIN7, control.control, position);
            ASSERT_GE(control.control.level, 0.0f);
            ASSERT_LE(control.control.level, 1.0f);
            ASSERT_EQ(SliderPositionForLevel(OS_CLASS_WIN7, control.control), position);
        }
        // Rounding to the nearest position can move a level by at most half a step. Over -100 to 0
        // that is 0.005: level 0.333 becomes -67 and returns as 0.33, off by 0.003. The extra 1e-6
        // below absorbs float error at the midpoints.
        const float halfStep = 0.5f / static_cast<float>(high - low);
        for (int i = 0; i <= 1000; ++i) {
            const float level = static_cast<float>(i) / 1000.0f;
            control.control.level = level;
            const int position = SliderPositionForLevel(OS_CLASS_WIN7, control.control);
            ASSERT_NEAR(LevelForSliderPosition(OS_CLASS_WIN7, control.control, position), level, halfStep + 1e-6f);
        }
    }
}

TEST(LevelSliderMapping, ThroughTheMixerThePositionIsTheRawValue)
{
    // The scalar mapping needs both a newer class and an attached endpoint, so one row has the
    // endpoint without the class and another the class without the endpoint. Fractions are cut,
    // not rounded: 100.9 gives 100.
    struct {
        DWORD osClass;
        bool endpointAttached;
        float level;
        int position;
    } cases[] = {
        {OS_CLASS_XP, false, 32768.0f, 32768},
        {OS_CLASS_XP, false, 100.9f, 100},
        {OS_CLASS_XP, false, -1.0f, -1},  // unreadable: the slider clamps it to its lower end
        {OS_CLASS_XP, true, 32768.0f, 32768},  // Windows 5.x never drives an endpoint
        {OS_CLASS_WIN7, false, 40000.0f, 40000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        Control control(0.0f, 65535.0f, c.level, c.endpointAttached);
        EXPECT_EQ(SliderPositionForLevel(c.osClass, control.control), c.position);
        EXPECT_EQ(LevelForSliderPosition(c.osClass, control.control, 1234), 1234.0f);
    }
}

// With both bounds 0 there are no steps to divide by, so the mapping needs an answer of its own.
// Level 0.3 sits at position 0 and that position gives back 1.0, so here a level does not survive
// the round trip.
TEST(LevelSliderMapping, AnEmptyDecibelRangeHasOnePlaceAtFullLevel)
{
    Control control(0.0f, 0.0f, 0.3f, true);
    EXPECT_EQ(SliderPositionForLevel(OS_CLASS_WIN7, control.control), 0);
    EXPECT_EQ(LevelForSliderPosition(OS_CLASS_WIN7, control.control, 0), 1.0f);
}

}  // namespace
