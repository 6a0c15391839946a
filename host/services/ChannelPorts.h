// The document as the plug-in sees it: layer and channel descriptions over a
// HostDocument, and the channel ports suite that reads them at reduced
// levels. A port names one channel of one layer, or one channel of the
// document's composite; this host keeps no merged picture, so composite
// ports answer the level questions (count, rectangles) but refuse reading.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "HostDocument.h"
#include "VLChannelPorts.h"
#include "VLFilterRecord.h"

namespace vl::host {

class ChannelPorts {
public:
    // Describes every layer of document (which must outlive this object and
    // keep its layers while it lives) in document order.
    explicit ChannelPorts(const HostDocument& document);
    ChannelPorts(const ChannelPorts&) = delete;
    ChannelPorts& operator=(const ChannelPorts&) = delete;

    const VLDocumentDescription* Description() const { return &description_; }

    // The routines of the suite, for the ports of this object.
    VLErr CountLevels(VLChannelPort port, int32_t* count) const;
    VLErr GetLevelRect(VLChannelPort port, int32_t sourceLevel, const VLHostRect* source, int32_t level,
                       VLHostRect* rect) const;
    VLErr ReadPixelsFromLevel(VLChannelPort port, int32_t level, const VLHostRect* rect,
                              const VLPixelMemoryDescription* destination) const;

private:
    static constexpr int kCompositeLayer = -1;
    struct Port {
        int layer;  // kCompositeLayer for the document's composite
        Channel channel;
    };

    const Port* Find(VLChannelPort port) const;
    const VLChannelDescription* AddChain(int layer, int channels);

    const HostDocument& document_;
    // Deques: descriptions point at each other and must not move.
    std::deque<Port> ports_;
    std::deque<VLChannelDescription> channels_;
    std::deque<VLLayerDescription> layers_;
    VLDocumentDescription description_{};
};

// The suite, serving the ports of the current HostServices' document.
const VLChannelPortsSuite& ChannelPortsSuite();

}  // namespace vl::host
