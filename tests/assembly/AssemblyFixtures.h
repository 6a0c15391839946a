// Canvases and pieces for the matching tests, without a dialog.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assembly/MatchTrace.h"
#include "assembly/Pictures.h"
#include "assembly/PlacementMatcher.h"
#include "base/HostMemory.h"
#include "model/TCanvas.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"
#include "support/HeadlessCanvas.h"

namespace vl::test {

// A canvas that draws nothing: it counts the redraws it is asked for.
class MatchingCanvas final : public HeadlessCanvas {
public:
    MatchingCanvas() : HeadlessCanvas(kWidth, kHeight) {}

    // A piece showing the scene from origin, with its top-left at topLeft.
    TPiece* Place(int32_t width, int32_t height, DoublePoint origin, IntPoint topLeft) {
        HostPtr<TPiece> piece = ScenePiece(width, height, origin);
        piece->MoveTo(topLeft);
        return &lists_.AddPlaced(std::move(piece));
    }

    // Places piece as it lies, without drawing.
    TPiece* Adopt(HostPtr<TPiece> piece) { return &lists_.AddPlaced(std::move(piece)); }

    static HostPtr<TPiece> ScenePiece(int32_t width, int32_t height, DoublePoint origin) {
        return HostPtr<TPiece>(new TPiece(InterpolatedColorView({0, 0, width, height}, origin), "scene"));
    }

    void RedrawRect(const IntRect&, TProgressIndicator*) override { ++redraws; }

    // The matcher of the dialog's canvases.
    const PlacementMatcher matcher;
    int redraws = 0;

    static constexpr int32_t kWidth = 800;
    static constexpr int32_t kHeight = 600;
};

// Collects the debug trace while it lives.
class TraceLines {
public:
    TraceLines() { SetTraceSink(&TraceLines::Receive, this); }
    ~TraceLines() { SetTraceSink(nullptr, nullptr); }
    TraceLines(const TraceLines&) = delete;
    TraceLines& operator=(const TraceLines&) = delete;

    std::vector<std::string> lines;

private:
    static void Receive(void* context, const char* line) {
        static_cast<TraceLines*>(context)->lines.emplace_back(line);
    }
};

}  // namespace vl::test
