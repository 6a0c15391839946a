/*
 * Finds the record behind a piece by its name and, through it, gives the photo's size and reads
 * its pixels from the host's document. RecordOf is the shared lookup: PhotoRect turns a missing
 * record into an empty rectangle, whereas Read turns it into a thrown host error. Read builds its
 * channel port anew each time, because a port is valid for the current filter call only.
 */
#include "model/HostPhotoPixels.h"

#include "base/PluginGlobals.h"
#include "base/TException.h"
#include "base/THostContext.h"
#include "model/MXChannelPort.h"
#include "model/MXPiece.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"

namespace vl {

int32_t HostPhotoPixels::SourceScale() const {
    // A reduction of 2 gives 1 << 2 = 4 full-size pixels.
    return int32_t{1} << globals_.reduction;
}

const MXPiece* HostPhotoPixels::RecordOf(const TPiece& piece) const {
    const char* name = piece.GetName();
    if (name == nullptr || globals_.pieces == nullptr) return nullptr;
    for (int32_t i = 0; i < globals_.pieceCount; ++i)
        if (globals_.pieces[i].Name() == name) return &globals_.pieces[i];
    return nullptr;
}

IntRect HostPhotoPixels::PhotoRect(const TPiece& piece) const {
    const MXPiece* record = RecordOf(piece);
    return record ? IntRect{0, 0, record->width, record->height} : IntRect{};
}

HostPtr<TColorRaster> HostPhotoPixels::Read(const TPiece& piece, int32_t level, const IntRect& rect) const {
    const MXPiece* record = RecordOf(piece);
    const THostContext& host = THostContext::Get();
    if (record == nullptr || host.Filter().document == nullptr) throw THostError(vlParamErr);
    // With the layer's corner at (100, 50), a rect starting at (10, 20) is passed on as (110, 70);
    // ReadLayer takes the same corner off again.
    const MXChannelPort port(*host.Filter().document, host.ChannelPorts());
    // The port takes the rectangle where the layer lies in the document.
    return port.ReadLayer(*record, level, false, kAllColumns, rect.Offset(CornerBounds(*record).TopLeft()));
}

}  // namespace vl
