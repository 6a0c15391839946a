/*
 * Carries a list of pieces from the host's descriptor to the canvas and the placed corners back.
 * ReadPieceParameters parses the list into globals.pieces; BuildCanvasFromRecords needs those
 * records to load the layers at one shared reduction, and PlacePiecesFromRecords restores an
 * arrangement held in such records. WriteStartResult takes the corners from the canvas, scales
 * them back by that reduction and stores the text, or a cancellation code, in a descriptor.
 * Records and canvas pieces are matched by name, and refused values are thrown as long codes.
 */
#include "shell/PieceExchange.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "VLDescriptor.h"
#include "VLTypes.h"
#include "model/ScopedCLocale.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"
#include "shell/MXChannelPort.h"
#include "shell/MXPiece.h"
#include "shell/PluginGlobals.h"
#include "shell/TException.h"
#include "shell/THostContext.h"
#include "ui/LayoutDialog.h"
#include "ui/UICanvas.h"

namespace vl {

namespace {

constexpr char kTab = '\t';
constexpr char kLineFeed = '\n';
// Images larger than this (in their largest side) are read reduced.
constexpr int32_t kLargestReadSize = 1024;
constexpr int kCornerValues = 8;

bool EndsValue(char c) {
    return c == kTab || c == kLineFeed || c == '\0';
}

// Where the value of key begins on the line, or null when the key is
// absent or its value empty. A line without a TAB after its last field ends
// at its line feed: the search never runs into the next line.
const char* FindValue(const char* line, const char* key) {
    const std::size_t length = std::strlen(key);
    for (const char* field = line;;) {
        if (*field == kLineFeed || *field == '\0') return nullptr;
        if (std::strncmp(field, key, length) == 0) {
            // The key may be the last thing in the text; stepping past it would then skip the
            // terminator.
            if (field[length] == '\0') return nullptr;
            const char* value = field + length + 1;
            return EndsValue(*value) ? nullptr : value;
        }
        while (*field != kTab) {
            if (*field == kLineFeed || *field == '\0') return nullptr;
            ++field;
        }
        ++field;
    }
}

// An absent or empty value gives absent, one that is not a number gives 0, and one out of range
// the nearest limit: 3000000000 becomes 2147483647.
int32_t ReadInteger(const char* line, const char* key, int32_t absent) {
    const char* value = FindValue(line, key);
    if (!value) return absent;
    while (*value == ' ') ++value;
    // strtoll skips white space itself, TAB and line feed included, so without this test a blank
    // value would take its number from the next field.
    if (*value != '-' && *value != '+' && (*value < '0' || *value > '9')) return 0;
    const long long v = std::strtoll(value, nullptr, 10);
    constexpr long long kMin = std::numeric_limits<int32_t>::min();
    constexpr long long kMax = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v < kMin ? kMin : (v > kMax ? kMax : v));
}

// The number standing at text (no blanks skipped), or 0.0 when there is none
// or it is not finite; end receives where reading stopped.
double ReadNumberAt(const char* text, const char** end) {
    *end = text;
    if (EndsValue(*text) || *text == ' ') return 0.0;
    char* stop = nullptr;
    const double v = std::strtod(text, &stop);
    *end = stop;
    return std::isfinite(v) ? v : 0.0;
}

double ReadDouble(const char* line, const char* key, double absent) {
    const char* value = FindValue(line, key);
    if (!value) return absent;
    while (*value == ' ') ++value;
    const char* end;
    return ReadNumberAt(value, &end);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoded bytes of a value; a "%" without two hexadecimal digits
// stands for itself.
HostString PercentDecode(const char* begin, const char* end) {
    HostString bytes;
    for (const char* p = begin; p != end && !EndsValue(*p); ++p) {
        // Without end, the terminator guards the look-ahead: HexDigit fails on it, so p[2] is not
        // read. "%41" gives the one byte 0x41, and "%09" a TAB that does not end the value, since
        // only the raw text is tested for that.
        if (*p == '%' && (end == nullptr || end - p > 2)) {
            const int high = HexDigit(p[1]);
            const int low = high < 0 ? -1 : HexDigit(p[2]);
            if (low >= 0) {
                bytes += static_cast<char>(high * 16 + low);
                p += 2;
                continue;
            }
        }
        bytes += *p;
    }
    return bytes;
}

// Copies text into a fixed field of capacity units (terminator included);
// a text that does not fit is refused as bad parameters, never cut.
template <class Char, class String>
void StoreFixed(Char* field, std::size_t capacity, const String& text) {
    // Equality is refused too, as the terminator needs the last unit: a capacity of 4 holds 3
    // units of text.
    if (text.size() >= capacity) throw long(vlParamErr);
    std::memcpy(field, text.data(), text.size() * sizeof(Char));
    field[text.size()] = 0;
}

// Without fCorners the record keeps the corners it had. Fewer than eight numbers leave the rest 0,
// because p then stays at the end of the value.
void ReadCorners(const char* line, DoubleQuad& corners) {
    const char* value = FindValue(line, "fCorners");
    if (!value) return;
    double numbers[kCornerValues];
    const char* p = value;
    for (double& number : numbers) {
        while (*p == ' ') ++p;
        const char* end;
        number = ReadNumberAt(p, &end);
        // Whatever follows a number up to the next blank is dropped: "12abc 5" reads as 12 and 5.
        p = end;
        while (!EndsValue(*p) && *p != ' ') ++p;
    }
    for (int k = 0; k < 4; ++k) corners[k] = {numbers[2 * k], numbers[2 * k + 1]};
}

void AppendFormat(HostString& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so the second, which writes the text, needs its own copy.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length > 0) {
        const std::size_t start = out.size();
        out.resize(start + static_cast<std::size_t>(length) + 1);
        std::vsnprintf(out.data() + start, static_cast<std::size_t>(length) + 1, format, again);
        out.resize(start + static_cast<std::size_t>(length));
    }
    va_end(again);
}

// Frees a descriptor of the host when the scope ends.
class DescriptorGuard {
public:
    DescriptorGuard(const VLDescriptorSuite& suite, VLDescriptorRef descriptor)
        : suite_(suite), descriptor_(descriptor) {}
    // Also runs when a later host call throws, so both callers create the guard straight after
    // obtaining the descriptor.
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
    int32_t length = 0;
    CheckHost(suite.GetStringLength(descriptor, key, &length));
    // A negative length would turn into a huge size in the cast below.
    if (length < 0) throw long(vlParamErr);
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

// Where the placed pieces' corners begin: their smallest x and y. The
// results start there rather than at the pieces' bounds, whose working
// rasters carry the resampling border (none or a pixel, by where a piece was
// last rebuilt) and lie on whole canvas units while the corners, at a zoom
// below 1, do not.
DoublePoint CornersOrigin(const UICanvas& canvas) {
    DoublePoint least = canvas.GetPiece(0)->GetCorner(0);
    for (int32_t i = 0; i < canvas.CountPieces(); ++i) {
        for (const DoublePoint& corner : canvas.GetPiece(i)->GetCorners().p) {
            least.x = std::min(least.x, corner.x);
            least.y = std::min(least.y, corner.y);
        }
    }
    return least;
}

// The records of one piece list, released unless handed on.
using RecordArray = std::unique_ptr<MXPiece[]>;

}  // namespace

namespace piece_list {

// Counts a last line without a line feed, but nothing after a final one: "a\nb" and "a\nb\n" both
// give 2. Empty lines in between count.
int32_t CountLines(const char* text) {
    int32_t count = 0;
    for (const char* p = text; *p;) {
        ++count;
        p = std::strchr(p, kLineFeed);
        if (!p) break;
        ++p;
    }
    return count;
}

// The escapes are undone before UTF-8 is decoded because one character may be spread over several:
// "%C3%A9" becomes two bytes, then the single unit 0xE9.
HostU16String DecodeValue(const char* begin, const char* end) {
    const HostString bytes = PercentDecode(begin, end);
    return DecodeUtf8(bytes.data(), bytes.data() + bytes.size());
}

void ParseLine(const char* line, MXPiece& record) {
    // Held for the whole parse: under a locale with a decimal comma, strtod would stop at the
    // point and read 1.5 as 1.
    ScopedCLocale numbers;
    record.width = ReadInteger(line, "fWidth", 0);
    record.height = ReadInteger(line, "fHeight", 0);
    record.depth = ReadInteger(line, "fDepth", 0);
    record.layerID = ReadInteger(line, "fLayerID", 0);
    // Absent means -1, not connected, because 0 can be a layer ID; PlacePiecesFromRecords sends
    // such pieces back to the lightbox.
    record.connectedTo = ReadInteger(line, "fConnectedTo", -1);
    record.aspectRatio = ReadDouble(line, "fAspectRatio", 0.0);
    record.exposure = ReadDouble(line, "fExposure", 0.0);
    record.aperture = ReadDouble(line, "fAperture", 0.0);
    record.isoValue = ReadDouble(line, "fISOValue", 0.0);

    const char* name = FindValue(line, "fFullName");
    if (!name) name = FindValue(line, "fName");
    StoreFixed(record.fullName, MXPiece::kFullNameCapacity, name ? DecodeValue(name) : HostU16String());

    if (const char* camera = FindValue(line, "fCameraID")) {
        // Unlike the names, a camera ID that is too long is cut, and it is copied without
        // percent-decoding.
        std::size_t n = 0;
        while (n + 1 < MXPiece::kCameraIDCapacity && !EndsValue(camera[n])) ++n;
        std::memcpy(record.cameraID, camera, n);
        record.cameraID[n] = '\0';
    }
    ReadCorners(line, record.corners);
}

MXPiece* ParseText(const char* text, int32_t& count) {
    count = CountLines(text);
    if (count == 0) return nullptr;
    // Owned here until the return, so the array is freed if ParseLine refuses a line. The caller
    // then has to release it with delete[].
    RecordArray records(new MXPiece[static_cast<std::size_t>(count)]);
    const char* line = text;
    for (int32_t i = 0; i < count; ++i) {
        ParseLine(line, records[i]);
        // CountLines found another line, so there is a line feed to find here; after the last line
        // there may be none.
        if (i + 1 < count) line = std::strchr(line, kLineFeed) + 1;
    }
    return records.release();
}

// Each step halves the largest side until it is at most 1024 or the last level is reached: 5000
// with 4 levels goes 2500, 1250, 625 and gives 3; with 3 levels it stops at 2.
int32_t ChooseReduction(int32_t largest, int32_t levels) {
    int32_t reduction = 0;
    while ((largest >> reduction) > kLargestReadSize && reduction < levels - 1) ++reduction;
    return reduction;
}

HostString BuildResultText(const MXPiece* records, int32_t count) {
    ScopedCLocale numbers;
    HostString text;
    for (int32_t i = 0; i < count; ++i) {
        const MXPiece& record = records[i];
        if (i > 0) text += "\t\n";
        AppendFormat(text, "fName=%s\tfUsed=%s\tfCorners=", record.Name().c_str(),
                     record.used ? "true" : "false");
        for (int k = 0; k < 4; ++k)
            AppendFormat(text, " %6.3f %6.3f", record.corners[k].x, record.corners[k].y);
    }
    return text;
}

void CollectResults(PluginGlobals& globals) {
    UICanvas& canvas = *globals.canvas;
    // Undoes both the reduced reading and the zoom: reduction 2 at view scale 0.5 gives 4 / 0.5 =
    // 8, so a corner at x = 10 is reported as 80.
    globals.outputScale = std::ldexp(1.0, globals.reduction) / canvas.GetViewScale();
    if (canvas.CountPieces() > 0) {
        const DoublePoint origin = CornersOrigin(canvas);
        // Moves the canvas pieces themselves, and does so before the corners are read below, so
        // the reported positions start from 0.
        for (int32_t i = 0; i < canvas.CountPieces(); ++i) canvas.GetPiece(i)->Translate(-origin);
    }
    for (int32_t i = 0; i < globals.pieceCount; ++i) {
        MXPiece& record = globals.pieces[i];
        // A record without a placed piece keeps its old corners and is only marked as not used.
        const TPiece* piece = canvas.FindPiece(record.Name().c_str());
        record.used = piece != nullptr;
        if (!piece) continue;
        for (int k = 0; k < 4; ++k) record.corners[k] = piece->GetCorner(k) * globals.outputScale;
    }
}

}  // namespace piece_list

void ReadPieceParameters(PluginGlobals& globals) {
    const THostContext& host = THostContext::Get();
    const VLDescriptorSuite& suite = host.Descriptor();
    const VLFilterRecord& filter = host.Filter();
    if (!filter.descriptorParameters) throw long(vlParamErr);
    VLDescriptorRef descriptor = nullptr;
    CheckHost(suite.FromHandle(filter.descriptorParameters->descriptor, &descriptor));
    const DescriptorGuard guard(suite, descriptor);

    // Everything is read and checked before globals change, so a refused
    // value leaves no half-filled record behind.
    const HostString list = ReadString(suite, descriptor, kVLKeyPieceList);
    int32_t count = 0;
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
    if (HasKey(suite, descriptor, kVLKeyRecentFile))
        StoreFixed(recentFile, PluginGlobals::kPathCapacity, ReadString(suite, descriptor, kVLKeyRecentFile));

    // The steps that can throw are over, so the records, their count and the paths change
    // together.
    delete[] globals.pieces;
    globals.pieces = records.release();
    globals.pieceCount = count;
    std::memcpy(globals.folderPath, folderPath, sizeof folderPath);
    std::memcpy(globals.compositionFile, compositionFile, sizeof compositionFile);
    std::memcpy(globals.recentCompositionFile, recentFile, sizeof recentFile);
}

void WriteStartResult(PluginGlobals& globals, bool confirmed) {
    const bool placed = confirmed && globals.canvas && globals.canvas->CountPieces() > 0;
    // Comes before the calls that can throw, so a cancelled run is released even if the host
    // refuses the answer. Confirming with no piece placed counts as cancelling.
    if (!placed) ReleaseRun(globals);
    const THostContext& host = THostContext::Get();
    const VLDescriptorSuite& suite = host.Descriptor();
    const VLFilterRecord& filter = host.Filter();
    if (!filter.descriptorParameters) throw long(vlParamErr);
    VLDescriptorRef descriptor = nullptr;
    // The answer goes into a new descriptor; none of the input keys are copied into it.
    CheckHost(suite.Make(&descriptor));
    const DescriptorGuard guard(suite, descriptor);
    CheckHost(suite.PutInteger(descriptor, kVLKeyResultCode, placed ? vlNoErr : vlUserCanceledErr));
    if (placed) {
        piece_list::CollectResults(globals);
        const HostString text = piece_list::BuildResultText(globals.pieces, globals.pieceCount);
        CheckHost(suite.PutString(descriptor, kVLKeyResultText, text.c_str()));
    }
    VLHandle handle = nullptr;
    CheckHost(suite.ToHandle(descriptor, &handle));
    filter.descriptorParameters->descriptor = handle;
    if (!placed && globals.result) *globals.result = vlUserCanceledErr;
}

void RunStart(PluginGlobals& globals) {
    WriteStartResult(globals, RunLayoutDialog(globals));
}

void BuildCanvasFromRecords(PluginGlobals& globals, const MXChannelPort& port, int32_t width,
                            int32_t height) {
    delete globals.canvas;
    // Cleared first, so that a throwing constructor leaves null here instead of a pointer to the
    // deleted canvas.
    globals.canvas = nullptr;
    globals.canvas = new UICanvas(width, height, &globals);
    int32_t largest = 0;
    for (int32_t i = 0; i < globals.pieceCount; ++i) {
        const MXPiece& record = globals.pieces[i];
        // A layer of no size has no picture to place and no image scale.
        if (record.width <= 0 || record.height <= 0) throw long(vlParamErr);
        largest = std::max({largest, record.width, record.height});
    }
    // Chosen from the largest side of all layers, so that the pieces share one reduction and
    // CollectResults can undo it with a single factor.
    globals.reduction = piece_list::ChooseReduction(largest, port.CountLevels());
    for (int32_t i = 0; i < globals.pieceCount; ++i) {
        const MXPiece& record = globals.pieces[i];
        HostPtr<TColorRaster> raster = port.ReadLayer(record, globals.reduction, false);
        // Taken from the first piece alone: a layer 2000 wide read as 500 gives 0.25. It has to
        // happen before the raster is moved into AddPiece.
        if (i == 0) globals.imageScale = static_cast<double>(raster->Width()) / record.width;
        raster->MoveTo({0, 0});
        TPiece* piece = globals.canvas->AddPiece(std::move(raster), record.Name().c_str(), {});
        piece->SetFullName(record.fullName);
    }
}

void UICanvas::PlacePiecesFromRecords(MXPiece* records, int32_t count) {
    // The piece each record placed; a record whose name another record took
    // first places nothing.
    HostVector<TPiece*> placedBy(static_cast<std::size_t>(count), nullptr);
    for (int32_t i = 0; i < count; ++i) {
        MXPiece& record = records[i];
        TPiece* piece = FindInStrip(record.Name().c_str());
        if (!piece) continue;
        // The corners are set while the piece is still in the lightbox list,
        // so that no failure can leave it in neither list.
        try {
            piece->SetCorners(record.corners);
        } catch (const TImageMappingException&) {
            // Pieces tied to this layer lose their connection along with it, and the second pass
            // returns those that were placed to the lightbox: if layer 5 fails, records with
            // connectedTo 5 get -1. The caller's records keep this change.
            for (int32_t j = 0; j < count; ++j)
                if (records[j].connectedTo == record.layerID) records[j].connectedTo = -1;
            record.connectedTo = -1;
        }
        // Growing the list may throw, so it happens while the piece is still in the lightbox list.
        pieces_.reserve(pieces_.size() + 1);
        lightbox_.erase(std::find(lightbox_.begin(), lightbox_.end(), piece));
        InsertPiece(piece, false);
        placedBy[static_cast<std::size_t>(i)] = piece;
    }

    // Connections wait for this second pass because a target may come later in the list than the
    // piece tied to it. The mode starts as normal and becomes perspective once a connected piece
    // is found to be warped.
    SetMode(kModeNormal);
    for (int32_t i = 0; i < count; ++i) {
        TPiece* piece = placedBy[static_cast<std::size_t>(i)];
        if (!piece) continue;
        const MXPiece& record = records[i];
        if (record.connectedTo < 0) {
            ReturnToLightbox(piece->GetName());
            continue;
        }
        if (piece->IsWarped()) SetMode(kModePerspective);
        for (int32_t j = 0; j < count; ++j) {
            if (records[j].layerID != record.connectedTo) continue;
            const HostString targetName = records[j].Name();
            TPiece* target = FindPiece(targetName.c_str());
            // The target may have gone back to the lightbox earlier in this loop, or not have been
            // placed at all.
            if (!target) target = FindInStrip(targetName.c_str());
            if (target) piece->SetWarpTo(target);
            // The first record with the layer ID decides, even if its piece is not found; without
            // a match no warp target is set.
            break;
        }
    }
    if (CountPieces() > 0) {
        CenterPieces();
        PiecesChanged();
    }
}

}  // namespace vl
