// A composition file reaches the plug-in from outside: the bytes are read
// into a work area whose lightbox holds a.jpg, b.jpg and c.jpg and written
// out again; whatever the file says, every piece stays in exactly one list.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "base/PluginGlobals.h"
#include "base/TException.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"
#include "ui/UICanvas.h"

namespace vl::fuzz {
namespace {

constexpr const char* kPieceNames[] = {"a.jpg", "b.jpg", "c.jpg"};
// Small pieces and a small picture keep every input fast: a working raster
// is at most seven times the source's size.
constexpr int32_t kPieceWidth = 8;
constexpr int32_t kPieceHeight = 6;
constexpr int32_t kCanvasWidth = 64;
constexpr int32_t kCanvasHeight = 48;

// Files of this process for the input and for writing it out again, in
// memory when the system has a memory file system (saving syncs the file).
std::string ScratchPath(const char* suffix) {
    static const char* const folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(folder) + "/vistaloom-fuzz-" + std::to_string(::getpid()) + suffix;
}

bool WriteFile(const std::string& path, const uint8_t* data, std::size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

void CompositionFileInput(const uint8_t* data, std::size_t size) {
    static const std::string input = ScratchPath(".vlm");
    static const std::string output = ScratchPath("-out.vlm");
    if (!WriteFile(input, data, size)) std::abort();
    PluginGlobals globals{};
    globals.imageScale = 0.5;
    try {
        UICanvas work(kCanvasWidth, kCanvasHeight, &globals);
        for (const char* name : kPieceNames) {
            HostPtr<TColorRaster> raster(new TColorRaster({0, 0, kPieceWidth, kPieceHeight}));
            raster->FillRect(0xFF808080u, raster->GetBounds());
            work.AddPiece(std::move(raster), name, {});
        }
        work.ReturnAll();
        try {
            work.ReadComposition(input.c_str());
            work.WriteComposition(output.c_str());
        } catch (const THostError&) {
        } catch (const TException&) {
        }
        // Whatever the file said, every piece is in exactly one list.
        if (work.CountPieces() + work.CountLightbox() != 3) std::abort();
    } catch (const THostError&) {
        // Building the work area itself ran out of memory.
    }
    std::remove(input.c_str());
    std::remove(output.c_str());
}

}  // namespace
}  // namespace vl::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    vl::fuzz::RunInput([&] { vl::fuzz::CompositionFileInput(data, size); });
    return 0;
}
