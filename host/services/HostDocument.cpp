/*
 * Holds the layers' pixels and builds their reduced levels by halving the last level made until
 * the wanted one exists. A channel's deque starts with the full-size plane and grows by one plane
 * per level; an empty deque means the layer lacks that channel. Plane hands out the full-size
 * pixels for writing and drops the levels derived from them, and Level makes them again when
 * asked.
 */
#include "HostDocument.h"

#include <algorithm>
#include <stdexcept>

namespace vl::host {

namespace {

// A size of 5 gives 3, and 1 stays 1, so halving never reaches an empty plane.
int32_t HalfRoundingUp(int32_t size) {
    return (size + 1) / 2;
}

// The next level: each pixel is the rounded mean of a 2 x 2 block; at an odd
// right or bottom edge the last column or row stands in for the missing one.
ChannelPlane Reduce(const ChannelPlane& above) {
    ChannelPlane below;
    below.width = HalfRoundingUp(above.width);
    below.height = HalfRoundingUp(above.height);
    below.pixels.resize(std::size_t(below.width) * std::size_t(below.height));
    const int32_t lastColumn = above.width - 1;
    for (int32_t y = 0; y < below.height; ++y) {
        const uint8_t* row0 = above.Row(2 * y);
        const uint8_t* row1 = above.Row(std::min(2 * y + 1, above.height - 1));
        uint8_t* out = below.Row(y);
        for (int32_t x = 0; x < below.width; ++x) {
            const int32_t x0 = 2 * x;
            const int32_t x1 = std::min(x0 + 1, lastColumn);
            // Adding 2 before the shift rounds halves up: pixels 0, 0, 0 and 2 give (2 + 2) >> 2 =
            // 1. Four pixels of 255 give 1022 >> 2 = 255, so the result fits a byte.
            out[x] = uint8_t((row0[x0] + row0[x1] + row1[x0] + row1[x1] + 2) >> 2);
        }
    }
    return below;
}

int32_t DivideRoundingDown(int32_t value, int32_t level) {
    return value >> level;
}

// The sum is made in 64 bits so that a large coordinate cannot overflow. At level 1, 5 becomes (5
// + 1) >> 1 = 3, where rounding down gives 2.
int32_t DivideRoundingUp(int32_t value, int32_t level) {
    return int32_t((int64_t(value) + (int64_t(1) << level) - 1) >> level);
}

}  // namespace

LayerPlanes::LayerPlanes(int32_t width, int32_t height, bool hasTransparency)
    : width(width), height(height), hasTransparency(hasTransparency) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("layer size must be positive");
    // Without transparency the last deque stays empty, which is how Plane and Level know to throw
    // for that channel.
    const int channels = kCompositeChannels + (hasTransparency ? 1 : 0);
    for (int c = 0; c < channels; ++c) {
        ChannelPlane& full = levels[c].emplace_back();
        full.width = width;
        full.height = height;
        full.pixels.resize(std::size_t(width) * std::size_t(height));
    }
}

void LayerPlanes::ReduceTo(int32_t level) {
    // Channels without a full-size plane are skipped, since there is nothing to reduce. There is
    // no upper limit here: past 1 x 1 the loop goes on adding 1 x 1 planes.
    for (auto& channel : levels)
        while (!channel.empty() && int32_t(channel.size()) <= level)
            channel.push_back(Reduce(channel.back()));
}

int HostDocument::AddLayer(std::string name, int32_t width, int32_t height, bool hasTransparency) {
    return AddLayer(std::move(name), LayerPlanes(width, height, hasTransparency));
}

int HostDocument::AddLayer(std::string name, LayerPlanes planes) {
    // Each layer is allocated on its own, so references to its name and planes stay good when the
    // vector grows.
    layers_.push_back(std::make_unique<Layer>(Layer{std::move(name), std::move(planes)}));
    return int(layers_.size()) - 1;
}

ChannelPlane& HostDocument::Plane(int layer, Channel channel) {
    auto& levels = layers_.at(layer)->planes.levels[int(channel)];
    if (levels.empty()) throw std::out_of_range("the layer has no such channel");
    // References to the dropped levels become invalid, while the one to level 0 holds. Call Plane
    // again before changing pixels once Level has been used; writing through a kept reference
    // would leave the reduced levels stale.
    levels.resize(1);
    return levels.front();
}

int32_t HostDocument::LevelCount() const {
    int32_t largest = 1;
    for (const auto& layer : layers_)
        largest = std::max({largest, layer->planes.width, layer->planes.height});
    // The halving must match Reduce: a largest side of 5 goes 5, 3, 2, 1 and gives 4 levels. A
    // document without layers has one. Smaller layers are offered the same levels and stay at 1 x
    // 1 once they get there.
    int32_t count = 1;
    while (largest > 1) {
        largest = HalfRoundingUp(largest);
        ++count;
    }
    return count;
}

const ChannelPlane& HostDocument::Level(int layer, Channel channel, int32_t level) const {
    // The layer is reached through a pointer, so this const method can still append to the deque.
    // Two threads must therefore not ask for the same channel at once.
    auto& levels = layers_.at(layer)->planes.levels[int(channel)];
    if (levels.empty()) throw std::out_of_range("the layer has no such channel");
    if (level < 0 || level >= LevelCount()) throw std::out_of_range("no such level");
    // Levels are derived data: making them does not change the document.
    while (int32_t(levels.size()) <= level) levels.push_back(Reduce(levels.back()));
    return levels[level];
}

// At level 1, edges from 3 to 5 become 1 to 3, which takes in every reduced pixel the rectangle
// touches.
VLHostRect HostDocument::LevelRect(const VLHostRect& source, int32_t level) {
    return VLHostRect{DivideRoundingDown(source.top, level), DivideRoundingDown(source.left, level),
                      DivideRoundingUp(source.bottom, level), DivideRoundingUp(source.right, level)};
}

}  // namespace vl::host
