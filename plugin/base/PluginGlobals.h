// The plug-in's record between the calls of one filter run. It lives in a
// movable host handle, locked for the duration of each call: its address
// changes between calls, so nothing keeps a pointer to it across calls, and
// it holds only plain values and pointers (it is moved as bytes). The objects
// it owns come from host buffer memory and do not move.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "VLDialogSuites.h"
#include "VLFilterRecord.h"

namespace vl {

class Lightbox;
class MXPiece;
class Navigator;
class UICanvas;

struct PluginGlobals {
    // Path capacities, terminator included.
    static constexpr std::size_t kPathCapacity = 300;
    static constexpr std::size_t kFolderPathCapacity = 452;

    // Where the host expects this call's result; a handler may store a
    // result of its own there (start stores vlUserCanceledErr).
    int16_t* result = nullptr;
    const VLFilterRecord* parameters = nullptr;
    VLPluginRef pluginRef = nullptr;
    // The work-area canvas; owned.
    UICanvas* canvas = nullptr;
    // Width of the first piece's reduced raster over its full width.
    double imageScale = 0.0;
    // The image strip and the navigator; owned.
    Lightbox* lightbox = nullptr;
    Navigator* navigator = nullptr;
    int32_t pieceCount = 0;
    // Source images are read at 1 / 2^reduction of their size.
    int32_t reduction = 0;
    // The parsed piece records, made with new MXPiece[pieceCount]; owned.
    MXPiece* pieces = nullptr;
    // The work-area item (1042) while the layout dialog is open, else null.
    VLDMItemRef workAreaItem = nullptr;
    // The dialog's width and height as last laid out.
    int32_t dialogLayoutWidth = 0;
    int32_t dialogLayoutHeight = 0;
    // Composition file to open at start, in the system's narrow form; empty if none.
    char compositionFile[kPathCapacity] = {};
    // Composition file last saved or named by the host.
    char recentCompositionFile[kPathCapacity] = {};
    // Folder offered by the save and open dialogs.
    char16_t folderPath[kFolderPathCapacity] = {};
    // Canvas units to full-size pixels, computed on start.
    double outputScale = 1.0;
    // The dialog's options for one run: Snap to Image, Perspective, Keep as
    // Layers. They never reach the host.
    bool snapToImage = false;
    bool perspective = false;
    bool keepAsLayers = false;
};
static_assert(std::is_trivially_copyable_v<PluginGlobals>, "the host moves the record as bytes");

// Initialises the record in the block of a freshly locked handle (or afresh
// on prepare): every field to its initial value, the result location and
// parameter block of this call and the plug-in reference of its block.
void InitializeGlobals(void* block, int16_t* result, const VLFilterRecord& parameters);

// The record of the open layout dialog: set by the dialog's initialisation,
// cleared (null) when its modal run returns. Status texts, progress bars and
// the wait cursor go to the dialog while it is set, to the host's progress
// line otherwise.
PluginGlobals* OpenDialogGlobals() noexcept;
void SetOpenDialogGlobals(PluginGlobals* globals) noexcept;

}  // namespace vl
