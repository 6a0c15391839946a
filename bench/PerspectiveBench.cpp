// Perspective on every photo of each real set, against OpenCV's
// findTransformECC (homography motion) refining the same pairs from the same
// starts on the same working rasters.
//
// - PerspectiveAll/<set>: the correction of the whole composition as the
//   mode switch runs it (each piece placed in its neighbour's plane,
//   refined, the composition redrawn), on the set placed in normal mode
//   where `vistaloom --auto` places it: each photo flat at its own size,
//   its centre on the centre of the program's placement, rounded to whole
//   canvas units (the placement's turn and scale are left out).
// - PerspectiveAllPeerEcc/<set>: for each pair the correction refined, the
//   piece's working raster at its first placement against its neighbour's
//   at the neighbour's final placement (where the flow started from), the
//   overlap refined coarse to fine over three levels.
//
// Both sides run on one thread, set after set, interleaved.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "PictureRaster.h"
#include "base/HostMemory.h"
#include "model/TPiece.h"
#include "perspective/CanvasPerspective.h"
#include "perspective/PiecePerspective.h"
#include "perspective/PlacementBackup.h"
#include "raster/TColorRaster.h"
#include "support/HeadlessCanvas.h"

#ifdef VISTALOOM_BENCH_OPENCV
#include "EccPeer.h"
#endif

namespace {

const char* const kSets[] = {"hill", "ledge", "pier", "uttower"};
constexpr int32_t kWorkWidth = 1400;
constexpr int32_t kWorkHeight = 900;

// The stored pixels of a working raster (B, G, R, A bytes) and where they
// lie on the canvas.
struct Picture {
    vl::IntRect bounds;
    std::vector<uint8_t> bgra;

    explicit Picture(const vl::TColorRaster& raster)
        : bounds(raster.StoredBounds()),
          bgra(raster.Data(), raster.Data() + static_cast<std::size_t>(raster.StoredPixelCount()) * 4) {}
};

// One start of a refinement: the piece's working raster at its first
// placement and its neighbour's, both on the canvas.
struct RefinedPair {
    Picture piece, neighbour;
};

// A set placed in normal mode, the pairs its correction refines, and the
// arrangement the correction starts from.
struct Composition {
    vl::test::HeadlessCanvas canvas{kWorkWidth, kWorkHeight};
    std::vector<RefinedPair> pairs;
};

// How long the placing run may take.
constexpr int kPlacingMilliseconds = 120000;

// The corners `vistaloom --auto` gives each photo, by name; empty when it
// fails. A photo placed by matching may be turned and scaled, so its first
// corner alone does not say where it lies.
std::map<QString, vl::DoubleQuad> AutoPlacement(const QStringList& photos) {
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains("QT_QPA_PLATFORM")) environment.insert("QT_QPA_PLATFORM", "offscreen");
    run.setProcessEnvironment(environment);
    run.start(VISTALOOM_PROGRAM, QStringList{"--auto"} + photos);
    std::map<QString, vl::DoubleQuad> placed;
    if (!run.waitForFinished(kPlacingMilliseconds) || run.exitCode() != 0) return placed;
    // "fName=<name>\t...fCorners= <x> <y> ..." for each placed photo.
    static const QRegularExpression line(R"(fName=([^\t]+)\tfUsed=true\tfCorners=([-0-9. ]+))");
    for (auto match = line.globalMatch(QString::fromUtf8(run.readAllStandardOutput())); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        const QStringList numbers = m.captured(2).split(' ', Qt::SkipEmptyParts);
        vl::DoubleQuad corners;
        if (numbers.size() != static_cast<qsizetype>(2 * corners.p.size())) continue;
        for (std::size_t i = 0; i < corners.p.size(); ++i)
            corners.p[i] = {numbers[2 * i].toDouble(), numbers[2 * i + 1].toDouble()};
        placed[m.captured(1)] = corners;
    }
    return placed;
}

// The pieces in the order of their links: each after the piece it links to.
std::vector<vl::TPiece*> LinkOrder(const vl::TCanvas& canvas) {
    std::vector<vl::TPiece*> order;
    for (vl::TPiece* piece : canvas.Pieces())
        if (piece->IsVanishingPoint()) order.push_back(piece);
    for (std::size_t head = 0; head < order.size(); ++head)
        for (vl::TPiece* piece : canvas.Pieces())
            if (piece->GetWarpTo() == order[head] && piece != order[head]) order.push_back(piece);
    return order;
}

// The pairs the correction refined, from the starts it refined them from:
// the composition is corrected once, then built again around the same
// vanishing point, each piece placed in its neighbour's plane (the
// neighbour at its corrected corners) before it takes its own.
void CollectPairs(Composition& composition) {
    vl::TCanvas& canvas = composition.canvas;
    const vl::PlacementBackup flat(canvas);
    const int32_t root = vl::DefaultVanishingPoint(canvas);
    const vl::DoublePoint rootBefore = canvas.GetPiece(root)->GetCorners()[0];
    vl::PerspectiveCorrectAll(canvas, root);
    // The correction centres the composition when it ends.
    const vl::DoublePoint centred = canvas.GetPiece(root)->GetCorners()[0] - rootBefore;
    struct Corrected {
        vl::TPiece* piece;
        vl::TPiece* link;
        vl::DoubleQuad corners;
    };
    std::vector<Corrected> corrected;
    for (vl::TPiece* piece : LinkOrder(canvas))
        corrected.push_back(
            {piece, piece->GetWarpTo(), piece->GetCorners().Offset(vl::DoublePoint() - centred)});
    flat.Restore();

    for (vl::TPiece* piece : canvas.Pieces()) piece->CaptureFlatRect();
    for (const Corrected& c : corrected) {
        if (c.piece == c.link) continue;
        c.piece->ApplyCorrection(vl::FirstPlacement(*c.piece, *c.link));
        c.piece->RestoreAlpha(vl::kAllRect);
        c.link->RestoreAlpha(vl::kAllRect);
        composition.pairs.push_back({Picture(*c.piece->WorkingRaster()), Picture(*c.link->WorkingRaster())});
        c.piece->SetWarpedCorners(c.corners);
    }
    flat.Restore();
}

Composition* Open(int index) {
    static std::unique_ptr<Composition> compositions[std::size(kSets)];
    static bool opened[std::size(kSets)] = {};
    if (opened[index]) return compositions[index].get();
    opened[index] = true;
    const QDir folder(QString(VISTALOOM_PHOTOS_DIR "/") + kSets[index]);
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    if (names.isEmpty()) return nullptr;
    QStringList paths;
    for (const QString& name : names) paths << folder.filePath(name);
    const std::map<QString, vl::DoubleQuad> placed = AutoPlacement(paths);
    if (placed.size() != static_cast<std::size_t>(names.size())) return nullptr;
    auto composition = std::make_unique<Composition>();
    for (const QString& name : names) {
        vl::HostPtr<vl::TColorRaster> photo = vl::bench::ToRaster(QImage(folder.filePath(name)));
        if (!photo) return nullptr;
        vl::TPiece* piece = composition->canvas.AddPiece(std::move(photo), name.toUtf8().constData(), {});
        piece->MoveBy((placed.at(name).Centroid() - piece->GetCorners().Centroid()).Rounded());
    }
    CollectPairs(*composition);
    compositions[index] = std::move(composition);
    return compositions[index].get();
}

void PerspectiveAll(benchmark::State& state) {
    Composition* composition = Open(static_cast<int>(state.range(0)));
    if (composition == nullptr)
        return state.SkipWithError("photos missing or not placed: " VISTALOOM_PHOTOS_DIR);
    const vl::PlacementBackup placed(composition->canvas);
    vl::CorrectionOutcome outcome;
    for (auto _ : state) {
        outcome = vl::PerspectiveCorrectAll(composition->canvas, -1);
        state.PauseTiming();
        placed.Restore();
        state.ResumeTiming();
    }
    state.counters["corrected"] = outcome.corrected;
    state.counters["not_corrected"] = outcome.notCorrected;
}

#ifdef VISTALOOM_BENCH_OPENCV
// Above this alpha a pixel counts, as the flow counts it.
constexpr int kCovered = 240;

// The grey picture and coverage of a working raster.
struct GreyPicture {
    cv::Mat grey, covered;
};

GreyPicture Grey(const Picture& raster) {
    const cv::Mat bgra(raster.bounds.Height(), raster.bounds.Width(), CV_8UC4,
                       const_cast<uint8_t*>(raster.bgra.data()));
    GreyPicture picture;
    cv::cvtColor(bgra, picture.grey, cv::COLOR_BGRA2GRAY);
    cv::Mat alpha;
    cv::extractChannel(bgra, alpha, 3);
    cv::threshold(alpha, picture.covered, kCovered, 255, cv::THRESH_BINARY);
    return picture;
}

// ECC finds w with piece(w(x)) = neighbour(x) over the overlap, x in the
// neighbour's picture there; it starts from where the canvas puts the two
// and runs coarse to fine, each level from the one above.
bool RefineWithEcc(const RefinedPair& pair) {
    const vl::IntRect pieceBounds = pair.piece.bounds, neighbourBounds = pair.neighbour.bounds;
    const vl::IntRect overlap = pieceBounds.Intersect(neighbourBounds);
    if (overlap.IsEmpty()) return false;
    const GreyPicture piece = Grey(pair.piece), neighbour = Grey(pair.neighbour);
    const cv::Rect inNeighbour(overlap.left - neighbourBounds.left, overlap.top - neighbourBounds.top,
                               overlap.Width(), overlap.Height());
    const std::vector<cv::Mat> references = vl::bench::EccPyramid(neighbour.grey(inNeighbour)),
                               inputs = vl::bench::EccPyramid(piece.grey),
                               masks = vl::bench::EccPyramid(piece.covered, true);
    const double coarsest = 1.0 / (1 << (vl::bench::kEccLevels - 1));
    cv::Mat warp = cv::Mat::eye(3, 3, CV_32F);
    warp.at<float>(0, 2) = static_cast<float>((overlap.left - pieceBounds.left) * coarsest);
    warp.at<float>(1, 2) = static_cast<float>((overlap.top - pieceBounds.top) * coarsest);
    try {
        vl::bench::EccCoarseToFine(references, inputs, masks, warp);
    } catch (const cv::Exception&) {
        return false;
    }
    benchmark::DoNotOptimize(warp);
    return true;
}

void PerspectiveAllPeerEcc(benchmark::State& state) {
    cv::setNumThreads(0);
    Composition* composition = Open(static_cast<int>(state.range(0)));
    if (composition == nullptr)
        return state.SkipWithError("photos missing or not placed: " VISTALOOM_PHOTOS_DIR);
    int converged = 0;
    for (auto _ : state) {
        converged = 0;
        for (const RefinedPair& pair : composition->pairs) converged += RefineWithEcc(pair) ? 1 : 0;
    }
    state.counters["pairs"] = static_cast<double>(composition->pairs.size());
    state.counters["converged"] = converged;
}
#endif

// Each set's two sides one after the other.
void RegisterInterleaved() {
    for (int i = 0; i < static_cast<int>(std::size(kSets)); ++i) {
        benchmark::RegisterBenchmark("PerspectiveAll", PerspectiveAll)->Arg(i)->Unit(benchmark::kMillisecond);
#ifdef VISTALOOM_BENCH_OPENCV
        benchmark::RegisterBenchmark("PerspectiveAllPeerEcc", PerspectiveAllPeerEcc)
            ->Arg(i)
            ->Unit(benchmark::kMillisecond);
#endif
    }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterInterleaved();
    vl::bench::RecordingReporter reporter;
    vl::bench::RunBenchmarks(argc, argv, reporter);
#ifdef VISTALOOM_BENCH_OPENCV
    for (int i = 0; i < static_cast<int>(std::size(kSets)); ++i) {
        const std::string arg = std::string(1, '/').append(std::to_string(i));
        reporter.PrintRatio(std::string("perspective_all_vs_peer_").append(kSets[i]), "PerspectiveAll" + arg,
                            "PerspectiveAllPeerEcc" + arg, "<=0.5");
    }
#else
    std::printf("(OpenCV not installed: no ECC peer)\n");
#endif
    return 0;
}
