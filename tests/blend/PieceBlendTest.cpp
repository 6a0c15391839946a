#include <gtest/gtest.h>

#include "BlendFixtures.h"
#include "blend/PieceBlend.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"

namespace vl {
namespace {

HostPtr<TPiece> OpaquePiece(int32_t width, int32_t height) {
    return HostPtr<TPiece>(new TPiece(test::Filled(width, height, 0xFF808080u), "piece"));
}

DoubleQuad Diamond(double left, double top, double size) {
    DoubleQuad q;
    q[0] = {left + size / 2, top};
    q[1] = {left + size, top + size / 2};
    q[2] = {left + size / 2, top + size};
    q[3] = {left, top + size / 2};
    return q;
}

// A diamond (the upper piece) against a plain rectangle below it.
TEST(PieceBlend, DiamondAgainstARectangle) {
    static const struct {
        const char* what;
        int32_t lowerLeft;
        bool changes;
    } kCases[] = {
        // The diamond's right corner (100, 50) lies on the rectangle's left
        // edge: both crossings are that one point.
        {"touching at a corner", 100, false},
        // The corner reaches 12 pixels into the rectangle: the diamond is
        // opaque at the rectangle's edge and fades out toward its corner.
        {"corner reaching in", 88, true},
    };
    for (const auto& c : kCases) {
        HostPtr<TPiece> upper = OpaquePiece(100, 100), lower = OpaquePiece(100, 100);
        upper->SetCorners(Diamond(0, 0, 100));
        lower->MoveTo({c.lowerLeft, 0});
        const TColorRaster& working = *upper->WorkingRaster();
        const IntRect bounds = working.GetBounds();
        HostPtr<TColorRaster> before(new TColorRaster(bounds));
        before->CopyFrom(working);

        BlendWith(*upper, *lower, 8);
        int32_t changed = 0;
        for (int32_t y = 0; y < bounds.Height(); ++y)
            for (int32_t x = 0; x < bounds.Width(); ++x) {
                const uint8_t was = before->PixelAddress(x, y)[3], now = working.PixelAddress(x, y)[3];
                if (was == now) continue;
                ++changed;
                // Only where the pieces overlap; the seam may be pushed out
                // by a pixel, no more.
                EXPECT_GE(bounds.left + x, c.lowerLeft - 2) << c.what << " at " << x << "," << y;
            }
        EXPECT_EQ(changed > 0, c.changes) << c.what << ": " << changed << " pixels changed";
        if (c.changes) {
            // Along the middle row: opaque left of the seam, a falling ramp
            // from it, then nothing up to the corner.
            auto alphaAt = [&](int32_t x) {
                return working.PixelAddress(x - bounds.left, 50 - bounds.top)[3];
            };
            EXPECT_EQ(alphaAt(86), 255);
            for (int32_t x = 88; x < 96; ++x) EXPECT_GT(alphaAt(x), alphaAt(x + 1)) << "ramp at " << x;
            EXPECT_EQ(alphaAt(97), 0);
        }
    }
}

}  // namespace
}  // namespace vl
