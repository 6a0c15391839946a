/*
 * Fills the run's globals with a canvas of pieces and empties them again. Building first checks
 * every record and finds the largest side, because one reduction is shared by all layers, and only
 * then reads the pixels. What it creates hangs on globals, where ReleaseRun finds it.
 */
#include "ui/RunCanvases.h"

#include <algorithm>

#include "VLTypes.h"
#include "base/PluginGlobals.h"
#include "base/TException.h"
#include "model/MXChannelPort.h"
#include "model/MXPiece.h"
#include "model/TPiece.h"
#include "raster/FourierTransform.h"
#include "raster/TColorRaster.h"
#include "ui/Lightbox.h"
#include "ui/Navigator.h"
#include "ui/UICanvas.h"

namespace vl {

namespace {

// Images larger than this (in their largest side) are read reduced.
constexpr int32_t kLargestReadSize = 1024;

// T must be a complete type here, or the delete would not run its destructor.
template <class T>
void DeleteOwned(T*& object) noexcept {
    delete object;
    object = nullptr;
}

}  // namespace

// With four levels, 5000 halves to 2500, 1250 and 625, giving 3; with three levels it stops at 2,
// although 1250 is still too large.
int32_t ChooseReduction(int32_t largest, int32_t levels) {
    int32_t reduction = 0;
    while ((largest >> reduction) > kLargestReadSize && reduction < levels - 1) ++reduction;
    return reduction;
}

void BuildCanvasFromRecords(PluginGlobals& globals, const MXChannelPort& port, int32_t width,
                            int32_t height) {
    delete globals.canvas;
    // Nulled before the new canvas is made, so that a throwing constructor leaves no dangling
    // pointer for ReleaseRun to delete.
    globals.canvas = nullptr;
    globals.canvas = new UICanvas(width, height, &globals);
    int32_t largest = 0;
    for (int32_t i = 0; i < globals.pieceCount; ++i) {
        const MXPiece& record = globals.pieces[i];
        // A layer of no size has no picture to place and no image scale.
        if (record.width <= 0 || record.height <= 0) throw THostError(vlParamErr);
        largest = std::max({largest, record.width, record.height});
    }
    globals.reduction = ChooseReduction(largest, port.CountLevels());
    UICanvas::Batch batch(*globals.canvas);
    for (int32_t i = 0; i < globals.pieceCount; ++i) {
        const MXPiece& record = globals.pieces[i];
        HostPtr<TColorRaster> raster = port.ReadLayer(record, globals.reduction, false);
        // The first layer sets the scale for the run: 4000 pixels read as 1000 give 0.25.
        if (i == 0) globals.imageScale = static_cast<double>(raster->Width()) / record.width;
        raster->MoveTo({0, 0});
        TPiece* piece = globals.canvas->AddPiece(std::move(raster), record.Name().c_str(), {});
        piece->SetFullName(record.fullName);
    }
    batch.Finish();
}

// Calling it again does no harm to the fields, as deleting null does nothing.
void ReleaseRun(PluginGlobals& globals) noexcept {
    delete[] globals.pieces;
    globals.pieces = nullptr;
    globals.pieceCount = 0;
    globals.workAreaItem = nullptr;
    DeleteOwned(globals.canvas);
    DeleteOwned(globals.lightbox);
    DeleteOwned(globals.navigator);
    // The transform plans of the run's matching are the library's own memory.
    ReleaseTransformPlans();
}

}  // namespace vl
