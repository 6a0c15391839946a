// The dialog manager's hot paths: a full repaint of a 1000 x 700 user item
// through the pixel display (draw callback, display, screen), side by side
// with a plain memcpy of the same pixels, and one pointer event from the
// driver to the plug-in's track callback.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "VLDialogSuites.h"
#include "VLPixelDisplay.h"
#include "dialogs/Dialog.h"
#include "dialogs/DialogItem.h"
#include "dialogs/DialogManager.h"
#include "dialogs/DialogSuites.h"
#include "dialogs/DialogTemplate.h"
#include "dialogs/InputInjector.h"

namespace {

constexpr int32_t kWidth = 1000;
constexpr int32_t kHeight = 700;
constexpr int32_t kCanvasId = 10;
constexpr int32_t kPixelBytes = 4;

// The suite is looked up on each call, so the lookup is part of the time DisplayRepaint measures.
const VLDMItemSuite& ItemSuite() {
    return *static_cast<const VLDMItemSuite*>(
        vl::host::FindDialogSuite(kVLDMItemSuite, kVLDMItemSuiteVersion));
}
const VLDMDrawerSuite& DrawerSuite() {
    return *static_cast<const VLDMDrawerSuite*>(
        vl::host::FindDialogSuite(kVLDMDrawerSuite, kVLDMDrawerSuiteVersion));
}
const VLUIHooksSuite& DisplaySuite() {
    return *static_cast<const VLUIHooksSuite*>(
        vl::host::FindDialogSuite(kVLUIHooksSuiteName, kVLUIHooksSuiteVersion));
}

// The plug-in's picture, as the work area keeps it.
struct Picture {
    // map.baseAddr points into this vector: resizing it would leave the map dangling, and a copied
    // Picture would still point at the original's pixels.
    std::vector<uint32_t> pixels = std::vector<uint32_t>(std::size_t(kWidth) * kHeight);
    // Height comes before width in the rectangle. A row is 1000 * 4 = 4000 bytes, with no padding.
    VLPixelMap map{vlPixelMapVersion, VLHostRect{0, 0, kHeight, kWidth},
                   vlImageModeRGB,    kWidth* kPixelBytes,
                   kPixelBytes,       1,
                   nullptr,           nullptr};
    Picture() {
        // The multiplication scatters the colours and the OR sets the top byte of each pixel to
        // 0xFF. For i = 1 the product 0x9E3779B1 shifted right by 8 is 0x9E3779, giving
        // 0xFF9E3779.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
        map.baseAddr = pixels.data();
    }
};

// Built on the first call and then shared, so the repaint and the memcpy read the same pixels.
Picture& ThePicture() {
    static Picture picture;
    return picture;
}

void DrawCanvas(VLDMItemRef, VLDMDrawerRef drawer) {
    void* port = nullptr;
    DrawerSuite().GetPlatformPort(drawer, &port);
    // The whole picture is passed on every draw, whatever part was invalidated, to match the
    // amount MemcpyPixels copies.
    const VLHostRect whole{0, 0, kHeight, kWidth};
    DisplaySuite().DisplayPixels(&ThePicture().map, &whole, 0, 0, port);
}

int64_t gTracked = 0;
int32_t CountTrack(VLDMItemRef, VLDMTrackerRef) {
    ++gTracked;
    return 0;
}

// A shown dialog with one user item of the picture's size, as the modal run
// would have it.
class BenchDialog {
public:
    BenchDialog() {
        vl::host::DialogTemplate empty;
        empty.widthUnits = 1;
        empty.heightUnits = 1;
        dialog_ =
            std::make_unique<vl::host::Dialog>(nullptr, empty, "bench", vlDMStyleResizableModal, nullptr);
        // Leaves 10 pixels on each side of the canvas, which is placed at (10, 10).
        dialog_->Window()->resize(kWidth + 20, kHeight + 20);
        canvas_ = dialog_->CreateItem(kVLDMUserType, kCanvasId, QRect(10, 10, kWidth, kHeight));
        // The callbacks are set before the dialog is shown, so the first paint already finds
        // DrawCanvas.
        ItemSuite().SetDrawProc(canvas_->Ref(), DrawCanvas);
        ItemSuite().SetTrackProc(canvas_->Ref(), CountTrack);
        ItemSuite().SetActionMask(canvas_->Ref(), vlDMCanvasActionMask);
        vl::host::DialogManager::Instance().PushDialog(dialog_.get());
        dialog_->Show(true);
        // Handles the events that showing the window queued, so they do not fall into the first
        // timed iterations.
        QApplication::processEvents();
    }
    // The manager gets its pointer back here, before the member dialog_ is destroyed.
    ~BenchDialog() { vl::host::DialogManager::Instance().PopDialog(dialog_.get()); }
    vl::host::Dialog& Get() { return *dialog_; }
    vl::host::DialogItem& Canvas() { return *canvas_; }

private:
    std::unique_ptr<vl::host::Dialog> dialog_;
    // Comes from dialog_'s CreateItem and is not deleted here.
    vl::host::DialogItem* canvas_ = nullptr;
};

// Made in main while the application exists.
BenchDialog* gDialog = nullptr;
// Valid only inside main's inner block, where gDialog is set; the benchmark bodies run there.
BenchDialog& TheDialog() {
    return *gDialog;
}

void DisplayRepaint(benchmark::State& state) {
    VLDMItemRef canvas = TheDialog().Canvas().Ref();
    for (auto _ : state) {
        // Invalidated anew in each pass, so that every Update has the item to repaint.
        ItemSuite().Invalidate(canvas, nullptr);
        ItemSuite().Update(canvas);
    }
    // 1000 * 700 * 4 = 2,800,000 bytes per iteration, the same figure as in MemcpyPixels, so the
    // two byte rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * kPixelBytes);
}
BENCHMARK(DisplayRepaint)->Unit(benchmark::kMillisecond);

void MemcpyPixels(benchmark::State& state) {
    const Picture& picture = ThePicture();
    // Allocated outside the loop to keep the allocation out of the timing.
    std::vector<uint32_t> copy(picture.pixels.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), picture.pixels.data(), picture.pixels.size() * sizeof(uint32_t));
        // Nothing reads the copy, so without this and the clobber the compiler could drop the
        // memcpy.
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * kPixelBytes);
}
BENCHMARK(MemcpyPixels)->Unit(benchmark::kMillisecond);

void PointerEventToTrack(benchmark::State& state) {
    vl::host::InputInjector user(TheDialog().Get());
    vl::host::DialogItem& canvas = TheDialog().Canvas();
    int x = 0;
    for (auto _ : state) {
        user.Hover(canvas, QPoint(x, 5));
        // x runs from 0 to 999 and wraps, so consecutive hovers differ in position and stay inside
        // the canvas.
        x = (x + 1) % kWidth;
    }
    if (gTracked < int64_t(state.iterations()))
        state.SkipWithError("events did not reach the track callback");
}
BENCHMARK(PointerEventToTrack)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Must precede QApplication, which picks its platform when constructed. The final 0 keeps a
    // value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    vl::bench::RecordingReporter reporter;
    {
        // The inner block destroys the dialog while the application still exists, as Qt requires
        // of widgets.
        BenchDialog dialog;
        gDialog = &dialog;
        vl::bench::RunBenchmarks(argc, argv, reporter);
        gDialog = nullptr;
    }
    reporter.PrintRatio("display_repaint_vs_memcpy", "DisplayRepaint", "MemcpyPixels", "<=2.0");
    return 0;
}
