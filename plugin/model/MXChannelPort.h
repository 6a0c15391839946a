// Reading a piece's layer from the host document: the layer is found by the
// record's name and its colour channels (and on request its transparency)
// are read at a reduced level of the host's image pyramid into a colour
// raster. Every host failure is thrown as the host's code.
#pragma once

#include <cstdint>

#include "VLChannelPorts.h"
#include "VLFilterRecord.h"
#include "base/HostMemory.h"
#include "geometry/IntRect.h"

namespace vl {

class MXPiece;
class TColorRaster;

// A column range (first, end); kAllColumns means every column.
struct ColumnRange {
    int32_t first;
    int32_t end;
    constexpr bool operator==(const ColumnRange&) const = default;
};
inline constexpr ColumnRange kAllColumns{-2147483647, 2147483647};

class MXChannelPort {
public:
    // Both belong to the current filter call and must outlive this object.
    MXChannelPort(const VLDocumentDescription& document, const VLChannelPortsSuite& ports);
    virtual ~MXChannelPort() = default;
    MXChannelPort(const MXChannelPort&) = delete;
    MXChannelPort& operator=(const MXChannelPort&) = delete;

    // The number of levels the host offers for the document.
    int32_t CountLevels() const;
    // The composite channels (or the transparency channel) of the first
    // offered layer whose name is the record's; null when there is none.
    const VLChannelDescription* FindLayerChannel(const MXPiece& record, bool transparency) const;
    // A new raster (the caller owns it) of the layer's pixels at level,
    // clipped to clip (kAllRect: the whole layer); a sliced raster holding
    // only columns when they are not kAllColumns. Without transparency every
    // alpha is 255. A record naming no offered layer (or a layer without the
    // channels asked for) is refused with the host's bad-parameters code.
    HostPtr<TColorRaster> ReadLayer(const MXPiece& record, int32_t level, bool transparency,
                                    ColumnRange columns = kAllColumns, const IntRect& clip = kAllRect) const;

private:
    void ReadChannel(const VLChannelDescription& channel, int32_t level, const VLHostRect& rect,
                     TColorRaster& raster, int byteIndex) const;

    const VLLayerDescription* layers_;
    const VLChannelDescription* compositeChannel_;
    const VLChannelPortsSuite& ports_;
};

// The rectangle of the record's corners: floors of the smallest and ceilings
// of the largest x and y, kept within ±32767.
IntRect CornerBounds(const MXPiece& record);

}  // namespace vl
