// The Select Image tool at the pointer's pace, on eight real photos (the
// hill, pier and ledge sets) laid out overlapping in a 1400 x 900 work area:
//
// - DragFrame: one pointer move of a drag, from the event to the displayed
//   frame: the canvas's drag handler (move, RedrawSelection in draw mode 3)
//   and the pixel display of the updated rectangle into a window image as
//   the host's display does it (the picture's memory wrapped and blitted
//   with a QPainter). Goal: one 60 Hz frame.
// - DoubleClickPlace: the double click on a thumbnail that places the ninth
//   photo by matching against the eight placed ones. Goal: 150 ms.
// - DragFrame40x12mp: the same drag step at zoom 1 in a composition of 40
//   photos of 12 megapixels (a flat 5 x 8 grid drawn by the sample
//   generator at the 1000 x 750 at which such photos are read), the photo
//   under the middle of the work area dragged. Goal: a quarter frame.
// - DragFrame40x12mpAlong: that drag running 40 steps along before it
//   turns back, as a hand drags. Goal: a quarter frame.
// - DoubleClickPlace12mp: the double click that places a photo of 12
//   megapixels (drawn at the 1000 x 750 at which such photos are read) in
//   the middle of a row of eleven, its ten neighbours already placed where
//   they truly lie. Goal: 150 ms.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "PictureRaster.h"
#include "app/SampleScene.h"
#include "base/HostMemory.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"
#include "ui/Lightbox.h"
#include "ui/UICanvas.h"

#ifndef VISTALOOM_PHOTOS_DIR
#define VISTALOOM_PHOTOS_DIR "../shared/data/photos"
#endif

namespace {

constexpr int32_t kWorkWidth = 1400;
constexpr int32_t kWorkHeight = 900;
constexpr int32_t kStripWidth = 1400;
constexpr int32_t kStripHeight = 62;
constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kPlacementGoalSeconds = 0.150;
// The pointer moves this far per drag event, back and forth.
constexpr int32_t kDragStep = 4;
// Steps of the long drag before it turns back.
constexpr int32_t kStepsPerLeg = 40;
// Grid of the eight placed photos: overlapping columns and rows.
constexpr vl::IntPoint kGridStep{300, 330};
constexpr int kGridColumns = 4;
// The photo dragged (one in the middle of the first row).
constexpr int kDraggedPiece = 1;
// Placed first, then the one double-clicked (it overlaps hill/1 and hill/3).
const char* const kPlaced[] = {"hill/1.JPG", "hill/3.JPG",  "pier/1.JPG",  "pier/2.JPG",
                               "pier/3.JPG", "ledge/1.JPG", "ledge/2.JPG", "ledge/3.JPG"};
const char* const kDoubleClicked = "hill/2.JPG";

vl::HostPtr<vl::TColorRaster> LoadPhoto(const char* relative) {
    return vl::bench::ToRaster(QImage(QString(VISTALOOM_PHOTOS_DIR "/") + relative));
}

// The work area, the strip with the ninth photo's thumbnail, and the window
// image the pixel display draws on. Null when the photos are missing.
struct Session {
    vl::UICanvas work{kWorkWidth, kWorkHeight, nullptr};
    vl::Lightbox strip{kStripWidth, kStripHeight, nullptr};
    QImage window{kWorkWidth, kWorkHeight, QImage::Format_RGB32};
};

Session* OpenSession() {
    static Session* session = []() -> Session* {
        auto s = std::make_unique<Session>();
        int k = 0;
        for (const char* name : kPlaced) {
            vl::HostPtr<vl::TColorRaster> photo = LoadPhoto(name);
            if (!photo) return nullptr;
            vl::TPiece* piece = s->work.AddPiece(std::move(photo), name, {});
            piece->MoveTo({(k % kGridColumns) * kGridStep.x, (k / kGridColumns) * kGridStep.y});
            ++k;
        }
        vl::HostPtr<vl::TColorRaster> ninth = LoadPhoto(kDoubleClicked);
        if (!ninth) return nullptr;
        vl::TPiece* piece = s->work.AddPiece(std::move(ninth), kDoubleClicked, {});
        s->strip.AddThumbnail(*piece);
        s->work.ReturnToLightbox(kDoubleClicked);
        s->strip.SyncWith(s->work);
        s->work.SetSnap(false);
        s->work.Render(vl::kAllRect, false);
        return s.release();
    }();
    return session;
}

// The host's display of the canvas's update rectangle: the picture wrapped,
// not copied, and drawn at the same place.
void Display(const vl::UICanvas& canvas, QImage& window) {
    const vl::IntRect r = canvas.GetUpdateRect().Intersect(canvas.GetViewRect());
    if (r.IsEmpty()) return;
    const QImage pixels(reinterpret_cast<const uchar*>(canvas.PixelAddress(r.left, r.top)), r.Width(),
                        r.Height(), canvas.Width() * 4, QImage::Format_RGB32);
    QPainter painter(&window);
    painter.drawImage(QPoint(r.left, r.top), pixels);
}

// Drag steps of the pointer from grab, each displayed, turning back after
// every stepsPerLeg steps.
void DragSteps(benchmark::State& state, vl::UICanvas& work, QImage& window, vl::IntPoint grab,
               int32_t stepsPerLeg = 1) {
    work.MouseDown(grab);
    vl::IntPoint pointer = grab;
    int32_t direction = 1, step = 0;
    for (auto _ : state) {
        pointer = pointer + vl::IntPoint{kDragStep * direction, kDragStep * direction};
        if (++step % stepsPerLeg == 0) direction = -direction;
        work.MouseMove(pointer);
        Display(work, window);
        benchmark::DoNotOptimize(window.constBits());
        benchmark::ClobberMemory();
    }
    work.MouseUp(pointer);
}

void DragFrame(benchmark::State& state) {
    Session* s = OpenSession();
    if (s == nullptr) {
        state.SkipWithError("photos missing: " VISTALOOM_PHOTOS_DIR);
        return;
    }
    DragSteps(state, s->work, s->window, s->work.GetPiece(kDraggedPiece)->GetBounds().Center());
}
BENCHMARK(DragFrame)->Unit(benchmark::kMillisecond);

// 12-megapixel photos are read halved twice.
constexpr int32_t kRead12mpWidth = 1000;
constexpr int32_t kRead12mpHeight = 750;

// A flat grid of views drawn by the sample generator at the size 12-megapixel
// photos are read at.
vl::host::SampleSet Flat12mpGrid(int rows, int columns) {
    vl::host::SampleOptions options;
    options.layout = vl::host::SampleLayout::kGrid;
    options.rows = rows;
    options.columns = columns;
    options.turn = false;
    options.width = kRead12mpWidth;
    options.height = kRead12mpHeight;
    return vl::host::SampleSet(options);
}

// View i of set added to work where it truly lies.
vl::TPiece* AddTrulyPlaced(vl::UICanvas& work, const vl::host::SampleSet& set, int i) {
    vl::TPiece* piece = work.AddPiece(vl::bench::ToRaster(set.Render(i)), set.Name(i).c_str(), {});
    piece->MoveTo({int32_t(set.Corners(i)[0]), int32_t(set.Corners(i)[1])});
    return piece;
}

// The 40-photo composition, laid where the photos truly lie at zoom 1.
vl::UICanvas* OpenLargeComposition() {
    static vl::UICanvas* canvas = []() {
        auto work = std::make_unique<vl::UICanvas>(kWorkWidth, kWorkHeight, nullptr);
        const vl::host::SampleSet set = Flat12mpGrid(5, 8);
        for (int i = 0; i < set.Count(); ++i) AddTrulyPlaced(*work, set, i);
        work->SetSnap(false);
        work->CenterPieces();
        work->Render(vl::kAllRect, false);
        return work.release();
    }();
    return canvas;
}

// The row of eleven 12-megapixel photos, all but the middle one placed, the
// middle one in the strip.
constexpr int kRowOf12mp = 11;
constexpr int kMiddleOf12mp = kRowOf12mp / 2;
// The name of the middle photo, the one double-clicked.
std::string gMiddleOf12mpName;

Session* OpenRowOf12mp() {
    static Session* session = []() {
        auto s = std::make_unique<Session>();
        const vl::host::SampleSet set = Flat12mpGrid(1, kRowOf12mp);
        for (int i = 0; i < set.Count(); ++i) {
            vl::TPiece* piece = AddTrulyPlaced(s->work, set, i);
            if (i == kMiddleOf12mp) s->strip.AddThumbnail(*piece);
        }
        gMiddleOf12mpName = set.Name(kMiddleOf12mp);
        s->work.ReturnToLightbox(gMiddleOf12mpName.c_str());
        s->strip.SyncWith(s->work);
        s->work.SetSnap(false);
        s->work.FitZoom();
        s->work.Render(vl::kAllRect, false);
        return s.release();
    }();
    return session;
}

void DragFrame40x12mp(benchmark::State& state) {
    vl::UICanvas& work = *OpenLargeComposition();
    static QImage window(kWorkWidth, kWorkHeight, QImage::Format_RGB32);
    DragSteps(state, work, window, work.GetViewRect().Center());
}
BENCHMARK(DragFrame40x12mp)->Unit(benchmark::kMillisecond);

// The same drag running along for a while before it turns: most steps
// leave the area the steps before them needed.
void DragFrame40x12mpAlong(benchmark::State& state) {
    vl::UICanvas& work = *OpenLargeComposition();
    static QImage window(kWorkWidth, kWorkHeight, QImage::Format_RGB32);
    DragSteps(state, work, window, work.GetViewRect().Center(), kStepsPerLeg);
}
BENCHMARK(DragFrame40x12mpAlong)->Unit(benchmark::kMillisecond);

// Double clicks on the strip's photo named name, each placing it by
// matching; between them it goes back to the strip, untimed.
void DoubleClicks(benchmark::State& state, Session& s, const char* name) {
    vl::UICanvas& work = s.work;
    vl::Lightbox& strip = s.strip;
    const vl::IntPoint home = work.FindInStrip(name)->GetBounds().TopLeft();
    int64_t runs = 0, placed = 0;
    for (auto _ : state) {
        ++runs;
        strip.SetSelectedIndex(0);
        work.AutoPlaceFromStrip(strip);
        state.PauseTiming();
        if (work.FindPiece(name) != nullptr) {
            ++placed;
            work.ReturnToLightbox(name);
        }
        work.FindInStrip(name)->MoveTo(home);
        strip.SyncWith(work);
        state.ResumeTiming();
    }
    if (placed != runs) state.SkipWithError("the photo was not placed by matching");
}

void DoubleClickPlace(benchmark::State& state) {
    Session* s = OpenSession();
    if (s == nullptr) {
        state.SkipWithError("photos missing: " VISTALOOM_PHOTOS_DIR);
        return;
    }
    DoubleClicks(state, *s, kDoubleClicked);
}
BENCHMARK(DoubleClickPlace)->Unit(benchmark::kMillisecond);

void DoubleClickPlace12mp(benchmark::State& state) {
    Session* s = OpenRowOf12mp();
    DoubleClicks(state, *s, gMiddleOf12mpName.c_str());
}
BENCHMARK(DoubleClickPlace12mp)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    vl::bench::RecordingReporter reporter;
    vl::bench::RunBenchmarks(argc, argv, reporter);
    if (const double* drag = reporter.Seconds("DragFrame")) {
        std::printf("drag frame %.2f ms\n", *drag * 1e3);
        vl::bench::PrintRatioLine("drag_frame_vs_frame", *drag / kFrameSeconds, "<=1.0");
    }
    if (const double* large = reporter.Seconds("DragFrame40x12mp"))
        vl::bench::PrintRatioLine("drag_frame_40x12mp_zoom1_vs_frame", *large / kFrameSeconds, "<=0.25");
    if (const double* along = reporter.Seconds("DragFrame40x12mpAlong"))
        vl::bench::PrintRatioLine("drag_along_40x12mp_zoom1_vs_frame", *along / kFrameSeconds, "<=0.25");
    if (const double* place = reporter.Seconds("DoubleClickPlace")) {
        std::printf("double-click placement %.1f ms\n", *place * 1e3);
        vl::bench::PrintRatioLine("dblclick_place_vs_150ms", *place / kPlacementGoalSeconds, "<=1.0");
    }
    if (const double* place = reporter.Seconds("DoubleClickPlace12mp")) {
        std::printf("double-click placement among ten 12-megapixel photos %.1f ms\n", *place * 1e3);
        vl::bench::PrintRatioLine("dblclick_place_12mp_vs_150ms", *place / kPlacementGoalSeconds, "<=1.0");
    }
    return 0;
}
