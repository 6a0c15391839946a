/*
 * Builds linked layer and channel descriptions of a document and answers the suite's questions
 * about their ports. The constructor creates a Port record for each described channel and uses the
 * record's address as the opaque port value; each suite routine first passes that value through
 * Find. The suite's functions receive no object, so they fetch the ports of the current
 * HostServices and forward to the methods, or return vlParamErr when there are none.
 */
#include "ChannelPorts.h"

#include <cstring>
#include <new>

#include "HostServices.h"

namespace vl::host {

namespace {

constexpr int32_t kChannelDepth = 8;
constexpr int32_t kBitsPerByte = 8;

// Right and bottom are exclusive, so a plane 10 wide accepts left 0 and right 10. Empty and
// inverted rectangles are refused as well, which lets CopyRect treat the width as positive.
bool WithinPlane(const VLHostRect& rect, const ChannelPlane& plane) {
    return rect.top >= 0 && rect.left >= 0 && rect.bottom <= plane.height && rect.right <= plane.width &&
           rect.top < rect.bottom && rect.left < rect.right;
}

// Copies rect of plane into the destination, whose steps are whole bytes.
void CopyRect(const ChannelPlane& plane, const VLHostRect& rect,
              const VLPixelMemoryDescription& destination) {
    // ReadPixelsFromLevel has already checked that steps and offset are whole, non-negative bytes.
    // With colBits 32 and bitOffset 8 the column step is 4 and writing starts at byte 1, so a
    // row's pixels land in bytes 1, 5, 9 and so on.
    const std::size_t rowStep = std::size_t(destination.rowBits / kBitsPerByte);
    const std::size_t columnStep = std::size_t(destination.colBits / kBitsPerByte);
    const std::size_t width = std::size_t(rect.right - rect.left);
    auto* out = static_cast<uint8_t*>(destination.data) + destination.bitOffset / kBitsPerByte;
    for (int32_t y = rect.top; y < rect.bottom; ++y, out += rowStep) {
        const uint8_t* in = plane.Row(y) + rect.left;
        // Packed pixels are copied a row at a time. Otherwise the bytes between the pixels stay
        // untouched, so several reads can fill one interleaved buffer channel by channel.
        if (columnStep == 1) {
            std::memcpy(out, in, width);
        } else {
            for (std::size_t x = 0; x < width; ++x) out[x * columnStep] = in[x];
        }
    }
}

}  // namespace

ChannelPorts::ChannelPorts(const HostDocument& document) : document_(document) {
    VLLayerDescription* previous = nullptr;
    for (int layer = 0; layer < document.LayerCount(); ++layer) {
        VLLayerDescription& description = layers_.emplace_back();
        description.compositeChannels = AddChain(layer, kCompositeChannels);
        description.transparency = document.HasTransparency(layer) ? AddChain(layer, 1) : nullptr;
        description.name = document.LayerName(layer).c_str();
        description.flags = document.LayerFlag(layer) ? vlLayerFlagOffered : 0;
        if (previous) previous->next = &description;
        previous = &description;
    }
    description_.layers = layers_.empty() ? nullptr : &layers_.front();
    description_.compositeChannels = AddChain(kCompositeLayer, kCompositeChannels);
}

// A chain of channels of a layer: the composite ones (blue first) for
// channels = 3, the transparency channel alone for channels = 1.
const VLChannelDescription* ChannelPorts::AddChain(int layer, int channels) {
    // Returns the head of the chain. For three channels the loop counter itself is cast to
    // Channel, so the first three values of that enum must be the composite channels in chain
    // order.
    VLChannelDescription* first = nullptr;
    VLChannelDescription* previous = nullptr;
    for (int c = 0; c < channels; ++c) {
        const Channel channel = channels == 1 ? Channel::kTransparency : Channel(c);
        Port& port = ports_.emplace_back(Port{layer, channel});
        VLChannelDescription& description = channels_.emplace_back();
        // The record's address is the port value, and appending to a deque leaves the addresses of
        // earlier elements valid.
        description.port = reinterpret_cast<VLChannelPort>(&port);
        description.depth = kChannelDepth;
        if (previous) previous->next = &description;
        if (!first) first = &description;
        previous = &description;
    }
    return first;
}

const ChannelPorts::Port* ChannelPorts::Find(VLChannelPort port) const {
    // The value is only compared with known addresses and not dereferenced before it matches, so a
    // stale or foreign port ends as null.
    const auto* wanted = reinterpret_cast<const Port*>(port);
    for (const Port& candidate : ports_)
        if (&candidate == wanted) return &candidate;
    return nullptr;
}

VLErr ChannelPorts::CountLevels(VLChannelPort port, int32_t* count) const {
    if (!Find(port) || !count) return vlParamErr;
    *count = document_.LevelCount();
    return vlNoErr;
}

VLErr ChannelPorts::GetLevelRect(VLChannelPort port, int32_t sourceLevel, const VLHostRect* source,
                                 int32_t level, VLHostRect* rect) const {
    // Only rectangles given at level 0 are converted, and the source is not compared with the
    // document's bounds here. Composite ports pass, as no pixels are needed.
    const int32_t levels = document_.LevelCount();
    if (!Find(port) || !source || !rect || sourceLevel != 0 || level < 0 || level >= levels)
        return vlParamErr;
    *rect = HostDocument::LevelRect(*source, level);
    return vlNoErr;
}

VLErr ChannelPorts::ReadPixelsFromLevel(VLChannelPort port, int32_t level, const VLHostRect* rect,
                                        const VLPixelMemoryDescription* destination) const {
    const Port* found = Find(port);
    // The composite test must come before the plane is fetched, because kCompositeLayer is -1 and
    // no layer index.
    if (!found || found->layer == kCompositeLayer || !rect || !destination || !destination->data)
        return vlParamErr;
    if (level < 0 || level >= document_.LevelCount()) return vlParamErr;
    const VLPixelMemoryDescription& memory = *destination;
    // The row test below multiplies in 64 bits so that a large column step cannot wrap around and
    // pass. A width of 100 with colBits 32 needs rowBits of at least 3200.
    const int32_t width = rect->right - rect->left;
    // Pixels are written as whole bytes; steps must not make pixels overlap.
    if (memory.depth != kChannelDepth || memory.colBits < kChannelDepth ||
        memory.colBits % kBitsPerByte != 0 || memory.rowBits % kBitsPerByte != 0 || memory.bitOffset < 0 ||
        memory.bitOffset % kBitsPerByte != 0 || int64_t(memory.rowBits) < int64_t(memory.colBits) * width)
        return vlParamErr;
    // The rectangle is checked against the plane of the requested level, so its coordinates are
    // those of that level, not of level 0.
    const ChannelPlane& plane = document_.Level(found->layer, found->channel, level);
    if (!WithinPlane(*rect, plane)) return vlParamErr;
    CopyRect(plane, *rect, memory);
    return vlNoErr;
}

namespace {

// Looked up anew on every call, so the suite follows whichever HostServices is current.
const ChannelPorts* CurrentPorts() {
    HostServices* services = HostServices::Current();
    return services ? services->Ports() : nullptr;
}

VLErr CountLevels(VLChannelPort port, int32_t* count) {
    const ChannelPorts* ports = CurrentPorts();
    return ports ? ports->CountLevels(port, count) : vlParamErr;
}

VLErr GetLevelRect(VLChannelPort port, int32_t sourceLevel, const VLHostRect* source, int32_t level,
                   VLHostRect* rect) {
    const ChannelPorts* ports = CurrentPorts();
    return ports ? ports->GetLevelRect(port, sourceLevel, source, level, rect) : vlParamErr;
}

VLErr ReadPixelsFromLevel(VLChannelPort port, int32_t level, const VLHostRect* rect,
                          const VLPixelMemoryDescription* destination) {
    const ChannelPorts* ports = CurrentPorts();
    if (!ports) return vlParamErr;
    // The caller works with error codes, so a failed allocation is turned into one here instead of
    // leaving the suite as an exception.
    try {
        return ports->ReadPixelsFromLevel(port, level, rect, destination);
    } catch (const std::bad_alloc&) {  // making a reduced level
        return vlMemFullErr;
    }
}

const VLChannelPortsSuite kChannelPortsSuite = {CountLevels, GetLevelRect, ReadPixelsFromLevel};

}  // namespace

const VLChannelPortsSuite& ChannelPortsSuite() {
    return kChannelPortsSuite;
}

}  // namespace vl::host
