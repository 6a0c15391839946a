// Canvas rendering: Render(AllRect) of a 1400 × 900 canvas holding eight
// overlapping pieces of about 700 × 500 (two rotated, two in perspective),
// against a plain straight-alpha "over" composite of the same pieces' pixels
// (the practical floor); and the redraw one drag step causes in draw mode 3,
// against the 16.7 ms of one 60 Hz frame.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "base/HostMemory.h"
#include "blend/Render.h"
#include "model/TCanvas.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"
#include "support/HeadlessCanvas.h"

namespace {

constexpr int32_t kCanvasWidth = 1400;
constexpr int32_t kCanvasHeight = 900;
constexpr int32_t kPieceWidth = 700;
constexpr int32_t kPieceHeight = 500;
constexpr int kPieceCount = 8;
// One frame at 60 Hz, in seconds.
constexpr double kFrameSeconds = 1.0 / 60.0;
// The pointer moves this far per drag event, back and forth.
constexpr int32_t kDragStep = 4;

// A canvas without a dialog that renders as the dialog's canvases do:
// nothing goes to a screen.
class OffscreenCanvas final : public vl::test::HeadlessCanvas {
public:
    using HeadlessCanvas::HeadlessCanvas;
    void Render(const vl::IntRect& area, bool show, vl::TProgressIndicator* progress = nullptr) override {
        vl::RenderComposition(*this, area, show, progress);
    }
};

vl::HostPtr<vl::TColorRaster> Photo(int seed) {
    vl::HostPtr<vl::TColorRaster> raster(new vl::TColorRaster({0, 0, kPieceWidth, kPieceHeight}));
    std::mt19937 random(static_cast<uint32_t>(seed));
    std::uniform_int_distribution<int> noise(0, 15);
    for (int32_t y = 0; y < kPieceHeight; ++y)
        for (int32_t x = 0; x < kPieceWidth; ++x) {
            const uint32_t b = static_cast<uint32_t>((x / 3 + seed * 40 + noise(random)) & 0xFF);
            const uint32_t g = static_cast<uint32_t>((y / 2 + noise(random)) & 0xFF);
            const uint32_t r = static_cast<uint32_t>(((x + y) / 5 + seed * 20) & 0xFF);
            raster->SetPixel(y, x, 0xFF000000u | r << 16 | g << 8 | b);
        }
    return raster;
}

// Eight pieces in two rows of four, each overlapping its neighbours; pieces
// 2 and 5 rotated, 3 and 6 in perspective.
OffscreenCanvas& Composition() {
    static OffscreenCanvas* canvas = [] {
        auto* c = new OffscreenCanvas(kCanvasWidth, kCanvasHeight);
        for (int k = 0; k < kPieceCount; ++k) {
            vl::TPiece* piece = c->AddPiece(Photo(k), ("piece" + std::to_string(k)).c_str(), {});
            const vl::IntPoint topLeft{(k % 4) * 230, (k / 4) * 380};
            piece->MoveTo(topLeft);
            if (k == 2 || k == 5) piece->Rotate((k == 2 ? 6.0 : -8.0) * std::numbers::pi / 180.0);
            if (k == 3 || k == 6) {
                vl::DoubleQuad corners = piece->GetCorners();
                corners[0].x += 40;
                corners[1].y += 30;
                corners[2].x -= 25;
                piece->SetCorners(corners);
            }
        }
        return c;
    }();
    return *canvas;
}

void RenderAll(benchmark::State& state) {
    OffscreenCanvas& canvas = Composition();
    for (auto _ : state) {
        canvas.Render(vl::kAllRect, false);
        benchmark::DoNotOptimize(canvas.PixelAddress(0, 0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(RenderAll)->Unit(benchmark::kMillisecond);

// Straight-alpha "over" of every piece's working raster, lowest first, onto
// a cleared picture: the least any renderer of these pixels has to do.
void OverFloor(benchmark::State& state) {
    OffscreenCanvas& canvas = Composition();
    canvas.Render(vl::kAllRect, false);
    std::vector<uint32_t> picture(static_cast<std::size_t>(kCanvasWidth) * kCanvasHeight);
    for (auto _ : state) {
        std::fill(picture.begin(), picture.end(), 0x00FFFFFFu);
        for (int32_t k = 0; k < canvas.CountPieces(); ++k) {
            const vl::TColorRaster& raster = *canvas.GetPiece(k)->WorkingRaster();
            const vl::IntRect area = raster.GetBounds().Intersect(canvas.GetViewRect());
            for (int32_t y = area.top; y < area.bottom; ++y) {
                const vl::IntRect b = raster.GetBounds();
                const uint8_t* src = raster.PixelAddress(area.left - b.left, y - b.top);
                uint32_t* dst = &picture[static_cast<std::size_t>(y) * kCanvasWidth + area.left];
                for (int32_t x = 0; x < area.Width(); ++x, src += 4) {
                    const uint32_t a = src[3];
                    const uint32_t d = dst[x];
                    uint32_t out = 0;
                    for (int i = 0; i < 3; ++i) {
                        const uint32_t s = src[i], t = (d >> (8 * i)) & 0xFF;
                        out |= ((s * a + t * (255 - a)) >> 8) << (8 * i);
                    }
                    dst[x] = out | (a > (d >> 24) ? a : d >> 24) << 24;
                }
            }
        }
        benchmark::DoNotOptimize(picture.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(OverFloor)->Unit(benchmark::kMillisecond);

// One pointer move of a drag with the select tool: the selected piece moves
// and the area it left and entered is redrawn as the drag does it.
void DragRedraw(benchmark::State& state) {
    OffscreenCanvas& canvas = Composition();
    canvas.Render(vl::kAllRect, false);
    canvas.SetDrawMode(3);
    canvas.SetSelectedIndex(5);
    vl::TPiece& piece = *canvas.GetSelectedPiece();
    int32_t direction = 1;
    for (auto _ : state) {
        const vl::IntRect old = piece.GetBounds();
        piece.MoveBy({kDragStep * direction, kDragStep * direction});
        direction = -direction;
        canvas.RedrawSelection(old);
        benchmark::DoNotOptimize(canvas.PixelAddress(0, 0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(DragRedraw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    vl::bench::RecordingReporter reporter;
    vl::bench::RunBenchmarks(argc, argv, reporter);
    const double* render = reporter.Seconds("RenderAll");
    const double* floor = reporter.Seconds("OverFloor");
    const double* drag = reporter.Seconds("DragRedraw");
    if (render && floor) std::printf("render %.2f ms, over floor %.2f ms\n", *render * 1e3, *floor * 1e3);
    reporter.PrintRatio("render_vs_over_floor", "RenderAll", "OverFloor", "<=2.0");
    if (drag) {
        std::printf("drag redraw %.2f ms\n", *drag * 1e3);
        vl::bench::PrintRatioLine("drag_redraw_vs_frame", *drag / kFrameSeconds, "<=1.0");
    }
    return 0;
}
