/*
 * Finds a record's layer in the host's layer list and copies its channels, one at a time, into the
 * interleaved bytes of a new colour raster. ReadLayer leads: it looks up the channels, turns the
 * clip from document into layer coordinates, lets the host convert that to the wanted level, and
 * has ReadChannel fill one byte of each pixel per channel. Host calls go through CheckHost, so a
 * failure leaves as an exception and the unfinished raster is released by its owner.
 */
#include "model/MXChannelPort.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/THostContext.h"
#include "geometry/HostRect.h"
#include "model/MXPiece.h"
#include "raster/TColorRaster.h"
#include "raster/TSlicedColorRaster.h"

namespace vl {

namespace {

constexpr double kCornerLimit = 32767;
constexpr int kColourChannels = 3;
constexpr int kAlphaByte = 3;
constexpr uint8_t kOpaque = 255;
constexpr int32_t kBitsPerByte = 8;

int32_t Limited(double v) {
    // Clamped before the cast, since converting a double beyond the range of int32_t is undefined;
    // 40000.0 becomes 32767.
    return static_cast<int32_t>(std::clamp(v, -kCornerLimit, kCornerLimit));
}

}  // namespace

IntRect CornerBounds(const MXPiece& record) {
    // The rectangle starts inside out, so that the first corner replaces the sides. Corners from x
    // = 10.2 to 50.7 give left 10 and right 51.
    double left = kCornerLimit, top = kCornerLimit, right = -kCornerLimit, bottom = -kCornerLimit;
    for (const DoublePoint& corner : record.corners.p) {
        left = std::min(left, std::floor(corner.x));
        top = std::min(top, std::floor(corner.y));
        right = std::max(right, std::ceil(corner.x));
        bottom = std::max(bottom, std::ceil(corner.y));
    }
    return {Limited(left), Limited(top), Limited(right), Limited(bottom)};
}

MXChannelPort::MXChannelPort(const VLDocumentDescription& document, const VLChannelPortsSuite& ports)
    : layers_(document.layers), compositeChannel_(document.compositeChannels), ports_(ports) {}

int32_t MXChannelPort::CountLevels() const {
    if (!compositeChannel_) throw THostError(vlParamErr);
    int32_t count = 0;
    CheckHost(ports_.CountLevels(compositeChannel_->port, &count));
    return count;
}

const VLChannelDescription* MXChannelPort::FindLayerChannel(const MXPiece& record, bool transparency) const {
    const HostString name = record.Name();
    for (const VLLayerDescription* layer = layers_; layer; layer = layer->next) {
        if (!(layer->flags & vlLayerFlagOffered) || !layer->name) continue;
        if (std::strcmp(layer->name, name.c_str()) == 0)
            return transparency ? layer->transparency : layer->compositeChannels;
    }
    return nullptr;
}

void MXChannelPort::ReadChannel(const VLChannelDescription& channel, int32_t level, const VLHostRect& rect,
                                TColorRaster& raster, int byteIndex) const {
    const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
    HostBuffer buffer(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // One byte per pixel and width * 8 bits per row: the rows follow each other without padding,
    // which lets the copy below run through the buffer with a single pointer.
    VLPixelMemoryDescription memory{buffer.data(), width * kBitsPerByte, kBitsPerByte, 0, channel.depth};
    CheckHost(ports_.ReadPixelsFromLevel(channel.port, level, &rect, &memory));
    // A sliced raster holds only some of its columns, so writing starts at the first one it
    // stores. The rectangle read must be the raster's stored bounds, or the rows would overrun.
    const int32_t firstColumn = raster.StoredLeft();
    const uint8_t* from = buffer.data();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* to = raster.PixelAddress(firstColumn, y);
        // Stepping four bytes at a time touches only this channel's byte and leaves the other
        // three as they are.
        for (int32_t x = 0; x < width; ++x, to += 4) to[byteIndex] = *from++;
    }
}

HostPtr<TColorRaster> MXChannelPort::ReadLayer(const MXPiece& record, int32_t level, bool transparency,
                                               ColumnRange columns, const IntRect& clip) const {
    const VLChannelDescription* colour = FindLayerChannel(record, false);
    const VLChannelDescription* alpha = transparency ? FindLayerChannel(record, true) : nullptr;
    // Refused before a raster is allocated or the host is asked for pixels.
    if (!colour || (transparency && !alpha)) throw THostError(vlParamErr);
    const IntRect corners = CornerBounds(record);
    const bool sliced = !(columns == kAllColumns);
    // With transparency the columns are shifted by the layer's left edge: for a layer at x = 100,
    // columns 150 to 200 become 50 to 100. Without it they are used as given.
    if (transparency && sliced) columns = {columns.first - corners.left, columns.end - corners.left};

    // The host reads in the layer's own pixels, counted from its corner: a clip starting at (110,
    // 70) on a layer at (100, 50) starts at (10, 20) here.
    const IntRect source = clip == kAllRect ? IntRect{0, 0, record.width, record.height}
                                            : clip.Offset(-corners.left, -corners.top);
    const VLHostRect hostSource = ToHost(source);
    VLHostRect levelRect;
    // The host itself converts the level 0 rectangle, so the raster's bounds follow the rounding
    // of its own pyramid.
    CheckHost(ports_.GetLevelRect(colour->port, 0, &hostSource, level, &levelRect));
    const IntRect bounds = FromHost(levelRect);

    HostPtr<TColorRaster> raster(sliced ? new TSlicedColorRaster(bounds, columns.first, columns.end)
                                        : new TColorRaster(bounds));
    // A sliced raster is read only over its stored columns.
    const IntRect read = raster->StoredBounds();
    // The wanted columns may miss the layer altogether; the raster is then returned without any
    // pixels being read.
    if (read.IsEmpty()) return raster;
    const VLHostRect hostRead = ToHost(read);

    const VLChannelDescription* channel = colour;
    for (int i = 0; i < kColourChannels; ++i, channel = channel->next) {
        // A layer with fewer than three colour channels is refused when the list runs out.
        if (!channel) throw THostError(vlParamErr);
        ReadChannel(*channel, level, hostRead, *raster, i);
    }
    if (alpha)
        ReadChannel(*alpha, level, hostRead, *raster, kAlphaByte);
    else
        raster->FillAlpha(kOpaque);
    return raster;
}

}  // namespace vl
