#include "win32/emf.h"

#include <gtest/gtest.h>

// Pixels of the reference device and hundredths of a millimetre, to the nearest integer with
// halves away from zero, through the system's MulDiv.
TEST(MetafileUnits, RoundHalvesAwayFromZero)
{
    struct Row {
        LONG value, devicePixels, deviceMillimetres, himetric, pixels;
    };
    const Row rows[] = {
        // value as pixels → 0.01 mm, value as 0.01 mm → pixels
        { 1, 200, 1, 1, 2 },      // 0.5 → 1; 1 × 200 ÷ 100 = 2
        { 3, 200, 1, 2, 6 },      // 1.5 → 2
        { -1, 200, 1, -1, -2 },   // −0.5 → −1
        { 84, 1024, 271, 2223, 3 },
        { 2223, 1024, 271, 58831, 84 },
        { 0, 1024, 271, 0, 0 },
    };
    for (const auto& row : rows) {
        EXPECT_EQ(win32::PixelsToHimetric(row.value, row.devicePixels, row.deviceMillimetres), row.himetric) << row.value;
        EXPECT_EQ(win32::HimetricToPixels(row.value, row.devicePixels, row.deviceMillimetres), row.pixels) << row.value;
    }
}
