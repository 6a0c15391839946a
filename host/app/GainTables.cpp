/*
 * Fills the gain tables once, in the constructor, for each photo, channel and 8-bit value, so that
 * reading a gained value later takes a lookup instead of two power functions.
 */
#include "app/GainTables.h"

#include <algorithm>
#include <cmath>

namespace vl::host {

namespace {

// The sRGB transfer curve: a linear toe, then a power of 2.4.
constexpr double kToeEncoded = 0.04045;
constexpr double kToeLinear = 0.0031308;
constexpr double kToeSlope = 12.92;
constexpr double kOffset = 0.055;
constexpr double kExponent = 2.4;
constexpr double kFullScale = GainTables::kEntries - 1;

}  // namespace

double SrgbToLinear(double value) {
    return value <= kToeEncoded ? value / kToeSlope : std::pow((value + kOffset) / (1 + kOffset), kExponent);
}

double LinearToSrgb(double value) {
    return value <= kToeLinear ? value * kToeSlope : (1 + kOffset) * std::pow(value, 1 / kExponent) - kOffset;
}

GainTables::GainTables(const std::vector<ChannelGains>& gains) : tables_(gains.size()) {
    for (std::size_t photo = 0; photo < gains.size(); ++photo)
        for (int c = 0; c < kCompositeChannels; ++c)
            for (int value = 0; value < kEntries; ++value) {
                const double linear = SrgbToLinear(value / kFullScale) * gains[photo][c];
                // Negative products are raised to 0, but the top is not capped: with a gain of 2,
                // value 255 becomes 2 in linear light and its entry about 345.
                tables_[photo][c][value] = float(LinearToSrgb(std::max(linear, 0.0)) * kFullScale);
            }
}

}  // namespace vl::host
