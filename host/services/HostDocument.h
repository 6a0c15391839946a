// The host's in-memory document: one layer per photo, each a set of 8-bit
// channel planes (blue, green, red, and transparency when the photo has one).
// Reduced levels form a pyramid: level r is the picture reduced by 2^r, each
// level made from the one above it by averaging 2 x 2 blocks. Levels are made
// on demand, one channel at a time, and kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "VLTypes.h"

namespace vl::host {

// One 8-bit channel of a layer at one level, rows stored without padding.
struct ChannelPlane {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;

    const uint8_t* Row(int32_t y) const { return pixels.data() + std::size_t(y) * std::size_t(width); }
    uint8_t* Row(int32_t y) { return pixels.data() + std::size_t(y) * std::size_t(width); }
};

// Channel order of a layer: the composite channels as the plug-in expects
// them, then transparency.
enum class Channel : int { kBlue = 0, kGreen = 1, kRed = 2, kTransparency = 3 };
inline constexpr int kCompositeChannels = 3;

// The pixels of one layer made before it joins a document (on a decoding
// thread, say): per channel the full-size plane, then the reduced levels made
// so far, each from the one above as the document makes them.
struct LayerPlanes {
    int32_t width = 0;
    int32_t height = 0;
    bool hasTransparency = false;
    // levels[channel][r]; a deque, so planes handed out stay where they are.
    std::deque<ChannelPlane> levels[kCompositeChannels + 1];

    // Full-size planes of that size with undefined pixels, a transparency
    // plane only with hasTransparency.
    LayerPlanes(int32_t width, int32_t height, bool hasTransparency);
    // Makes the reduced levels of every channel down to level.
    void ReduceTo(int32_t level);
};

class HostDocument {
public:
    HostDocument() = default;
    HostDocument(const HostDocument&) = delete;
    HostDocument& operator=(const HostDocument&) = delete;
    HostDocument(HostDocument&&) = default;
    HostDocument& operator=(HostDocument&&) = default;

    // Adds a layer of the given full size with undefined pixels; its planes at
    // level 0 are then filled through Plane(). Returns the layer's index.
    // Throws std::invalid_argument for a size that is not positive.
    int AddLayer(std::string name, int32_t width, int32_t height, bool hasTransparency);
    // Adds a layer with the pixels and reduced levels already made.
    int AddLayer(std::string name, LayerPlanes planes);

    int LayerCount() const { return int(layers_.size()); }
    const std::string& LayerName(int layer) const { return layers_[layer]->name; }
    int32_t LayerWidth(int layer) const { return layers_[layer]->planes.width; }
    int32_t LayerHeight(int layer) const { return layers_[layer]->planes.height; }
    bool HasTransparency(int layer) const { return layers_[layer]->planes.hasTransparency; }
    // The flag the plug-in checks: only flagged layers are offered to it.
    bool LayerFlag(int layer) const { return layers_[layer]->flag; }
    void SetLayerFlag(int layer, bool flag) { layers_[layer]->flag = flag; }

    // The full-size plane of a channel, for filling. Invalidates the reduced
    // levels of that channel made so far.
    ChannelPlane& Plane(int layer, Channel channel);

    // The number of levels offered: 0 .. n, where level n is the first at
    // which the largest layer is 1 x 1 pixel.
    int32_t LevelCount() const;

    // The plane of a channel at a level (0 <= level < LevelCount()), made
    // now if needed. Level r is ceil(width / 2^r) x ceil(height / 2^r).
    const ChannelPlane& Level(int layer, Channel channel, int32_t level) const;

    // The rectangle a full-size rectangle occupies at a level: top and left
    // are divided rounding down, bottom and right rounding up, so a rectangle
    // covering a whole layer covers the whole level and nothing is lost at
    // odd edges.
    static VLHostRect LevelRect(const VLHostRect& source, int32_t level);

private:
    struct Layer {
        std::string name;
        // Reduced levels are appended as they are asked for.
        LayerPlanes planes;
        bool flag = true;
    };

    std::vector<std::unique_ptr<Layer>> layers_;
};

}  // namespace vl::host
