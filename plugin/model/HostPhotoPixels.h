// The full-size pixels of the run's photos: the host document's layers,
// found by the names of the pieces' records and read through the channel
// ports of the current call.
#pragma once

#include <cstdint>

#include "model/FullSizePixels.h"

namespace vl {

class MXPiece;
struct PluginGlobals;

class HostPhotoPixels final : public FullSizePixels {
public:
    // globals (its records and reduction) must outlive this object.
    explicit HostPhotoPixels(const PluginGlobals& globals) : globals_(globals) {}

    int32_t SourceScale() const override;
    IntRect PhotoRect(const TPiece& piece) const override;
    HostPtr<TColorRaster> Read(const TPiece& piece, int32_t level, const IntRect& rect) const override;

private:
    // The record whose name is the piece's, or null.
    const MXPiece* RecordOf(const TPiece& piece) const;

    const PluginGlobals& globals_;
};

}  // namespace vl
