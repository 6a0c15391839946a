/*
 * Moves one run's data between the host's descriptors and PluginGlobals. ReadPieceParameters opens
 * the host's descriptor, gathers the piece list and paths in locals and only then replaces the
 * globals. RunStart shows the dialog and hands its outcome to WriteStartResult, which builds a new
 * descriptor with a result code and, for a placed run, the text of the records. Descriptors are
 * freed by a guard on every exit, and host failures travel as exceptions.
 */
#include "entry/HostParameters.h"

#include <cstring>

#include "VLDescriptor.h"
#include "VLTypes.h"
#include "base/FixedText.h"
#include "base/PluginGlobals.h"
#include "base/TException.h"
#include "base/THostContext.h"
#include "entry/PieceListText.h"
#include "entry/ResultCollection.h"
#include "model/MXPiece.h"
#include "ui/LayoutDialog.h"
#include "ui/RunCanvases.h"
#include "ui/UICanvas.h"

namespace vl {

namespace {

// Frees a descriptor of the host when the scope ends.
class DescriptorGuard {
public:
    DescriptorGuard(const VLDescriptorSuite& suite, VLDescriptorRef descriptor)
        : suite_(suite), descriptor_(descriptor) {}
    ~DescriptorGuard() { suite_.Free(descriptor_); }
    DescriptorGuard(const DescriptorGuard&) = delete;
    DescriptorGuard& operator=(const DescriptorGuard&) = delete;

private:
    const VLDescriptorSuite& suite_;
    VLDescriptorRef descriptor_;
};

// The whole string under key; a host failure (an absent key among them) is
// thrown as its code.
HostString ReadString(const VLDescriptorSuite& suite, VLDescriptorRef descriptor, VLDescriptorKey key) {
    // The host reports the length without the terminator, so the buffer has one more byte for it
    // and is cut back afterwards: a string of 5 is read into 6 bytes and returned as 5.
    int32_t length = 0;
    CheckHost(suite.GetStringLength(descriptor, key, &length));
    if (length < 0) throw THostError(vlParamErr);
    HostString text(static_cast<std::size_t>(length) + 1, '\0');
    CheckHost(suite.GetString(descriptor, key, text.data(), length + 1));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

bool HasKey(const VLDescriptorSuite& suite, VLDescriptorRef descriptor, VLDescriptorKey key) {
    int32_t present = 0;
    CheckHost(suite.HasKey(descriptor, key, &present));
    return present != 0;
}

}  // namespace

void ReadPieceParameters(PluginGlobals& globals) {
    const THostContext& host = THostContext::Get();
    const VLDescriptorSuite& suite = host.Descriptor();
    const VLFilterRecord& filter = host.Filter();
    if (!filter.descriptorParameters) throw THostError(vlParamErr);
    VLDescriptorRef descriptor = nullptr;
    CheckHost(suite.FromHandle(filter.descriptorParameters->descriptor, &descriptor));
    // Stands after the check of FromHandle, so that only a descriptor really obtained is freed.
    const DescriptorGuard guard(suite, descriptor);

    // Everything is read and checked before globals change, so a refused
    // value leaves no half-filled record behind.
    const HostString list = ReadString(suite, descriptor, kVLKeyPieceList);
    int32_t count = 0;
    // RecordArray owns the records until release below; a throw from any later read frees them. An
    // empty list gives a null array and count 0.
    RecordArray records(piece_list::ParseText(list.c_str(), count));
    const HostString folder = ReadString(suite, descriptor, kVLKeyFolderPath);
    char16_t folderPath[PluginGlobals::kFolderPathCapacity] = {};
    StoreFixed(folderPath, PluginGlobals::kFolderPathCapacity, piece_list::DecodeValue(folder.c_str()));
    char compositionFile[PluginGlobals::kPathCapacity] = {};
    if (HasKey(suite, descriptor, kVLKeyCompositionFile)) {
        const HostString encoded = ReadString(suite, descriptor, kVLKeyCompositionFile);
        StoreFixed(compositionFile, PluginGlobals::kPathCapacity,
                   NarrowName(piece_list::DecodeValue(encoded.c_str()).c_str()));
    }
    char recentFile[PluginGlobals::kPathCapacity] = {};
    // This path is stored as it was read, without the percent-decoding that the folder and
    // composition paths get.
    if (HasKey(suite, descriptor, kVLKeyRecentFile))
        StoreFixed(recentFile, PluginGlobals::kPathCapacity, ReadString(suite, descriptor, kVLKeyRecentFile));

    // From here on nothing throws, so the old records can go. The copies below take their sizes
    // from the local arrays, which must therefore keep the capacities of the fields.
    delete[] globals.pieces;
    globals.pieces = records.release();
    globals.pieceCount = count;
    std::memcpy(globals.folderPath, folderPath, sizeof folderPath);
    std::memcpy(globals.compositionFile, compositionFile, sizeof compositionFile);
    std::memcpy(globals.recentCompositionFile, recentFile, sizeof recentFile);
}

void WriteStartResult(PluginGlobals& globals, bool confirmed) {
    const bool placed = confirmed && globals.canvas && globals.canvas->CountPieces() > 0;
    // Released before any host call, so that a cancelled run is freed even when one of those calls
    // throws.
    if (!placed) ReleaseRun(globals);
    const THostContext& host = THostContext::Get();
    const VLDescriptorSuite& suite = host.Descriptor();
    const VLFilterRecord& filter = host.Filter();
    if (!filter.descriptorParameters) throw THostError(vlParamErr);
    VLDescriptorRef descriptor = nullptr;
    CheckHost(suite.Make(&descriptor));
    const DescriptorGuard guard(suite, descriptor);
    CheckHost(suite.PutInteger(descriptor, kVLKeyResultCode, placed ? vlNoErr : vlUserCanceledErr));
    if (placed) {
        // Must precede BuildResultText, which reads the same records.
        CollectResults(globals);
        const HostString text = piece_list::BuildResultText(globals.pieces, globals.pieceCount);
        CheckHost(suite.PutString(descriptor, kVLKeyResultText, text.c_str()));
    }
    VLHandle handle = nullptr;
    CheckHost(suite.ToHandle(descriptor, &handle));
    // Replaced only once ToHandle has succeeded; a failure before this leaves the host's handle in
    // place.
    filter.descriptorParameters->descriptor = handle;
    if (!placed && globals.result) *globals.result = vlUserCanceledErr;
}

void RunStart(PluginGlobals& globals) {
    // The dialog is an argument, so it has closed before WriteStartResult begins.
    WriteStartResult(globals, RunLayoutDialog(globals));
}

}  // namespace vl
