// Placing one picture against another at 1024 pixels: our whole placement
// (the shift match, the feature stage when the shift is weak, the direct
// alignment at full size and the check, all that the pair needs) against
// OpenCV's SIFT detection, ratio-test matching and MAGSAC++ homography on
// the same pair at full size, each on one thread. Two pairs: the real
// uttower photos (1024 x 683; the generated pair stands in when they are
// absent), and a pair cut from the drawn sample scene with a known turn and
// zoom, which the shift match cannot place. The peer is given the
// pictures as the plug-in holds them (four bytes a pixel) and converts them
// to grey within its time, as ours does. Each side's corner error against
// the known mapping is reported for the cut pair; after the run, what each
// stage gives on the neighbouring photos of the shared sets against
// brute-force searches.
//   RATIO place_pair_vs_peer          real pair, ours over the peer (goal <=0.5)
//   RATIO place_turned_pair_vs_peer   cut pair, the same (goal <=0.5)
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "assembly/PairPlacement.h"
#include "base/HostMemory.h"
#include "raster/TColorRaster.h"
#include "support/GroundTruthPairs.h"
#include "support/PhotoSets.h"
#include "support/ReferenceSearch.h"

#ifdef VISTALOOM_BENCH_OPENCV
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

namespace fs = std::filesystem;

constexpr int kPairWidth = 1024;
// The sample scene the turned pair is cut from.
constexpr int kSceneWidth = 2600;
constexpr int kSceneHeight = 1950;
const vl::test::PairCut kTurnedCut{15, 0.85, 0.5, 20};
// The peer's ratio test, as ours.
constexpr float kPeerRatio = 0.8f;
constexpr double kPeerInlierThreshold = 3.0;

struct BenchPair {
    vl::test::GroundTruthPair pair;
    bool known = false;  // whether pair.truth holds
    std::string name;
};

const BenchPair& Pair(int index) {
    static std::map<int, BenchPair> pairs;
    BenchPair& bench = pairs[index];
    if (bench.pair.first) return bench;
    const fs::path folder = fs::path(VISTALOOM_PHOTOS_DIR) / "uttower";
    if (index == 0 && fs::exists(folder / "uttower_left.jpg")) {
        bench.pair.first = vl::test::ReadPhoto(folder / "uttower_left.jpg");
        bench.pair.second = vl::test::ReadPhoto(folder / "uttower_right.jpg");
        bench.name = "uttower";
        return bench;
    }
    static const QImage scene = vl::test::SampleScenePicture(kSceneWidth, kSceneHeight);
    const vl::test::PairCut cut = index == 0 ? vl::test::PairCut{0, 1, 0.5, 0} : kTurnedCut;
    vl::test::CutPair(scene, cut, kPairWidth, bench.pair);
    bench.known = true;
    bench.name = index == 0 ? "scene-shift" : "scene-turned";
    return bench;
}

std::map<std::string, double> gCornerErrors;

void RecordError(benchmark::State& state, const BenchPair& bench, const std::string& side,
                 const vl::Homography& mapping, bool found) {
    if (!bench.known) return;
    const double error = found ? vl::CornerDistance(mapping, bench.pair.truth, bench.pair.second->Width(),
                                                    bench.pair.second->Height())
                               : INFINITY;
    state.counters["corner_error_px"] = error;
    gCornerErrors[side + "/" + bench.name] = error;
}

void OurPlacement(benchmark::State& state) {
    const BenchPair& bench = Pair(static_cast<int>(state.range(0)));
    vl::PairPlacement placement;
    for (auto _ : state) {
        placement = vl::PlacePair(*bench.pair.first, *bench.pair.second);
        benchmark::DoNotOptimize(placement);
    }
    if (!placement.placed) state.SkipWithError("not placed");
    state.SetLabel(bench.name + (placement.stage == vl::PlacementStage::kShift ? " (shift)" : " (features)"));
    RecordError(state, bench, "ours", placement.mapping, placement.placed);
}

#ifdef VISTALOOM_BENCH_OPENCV
// The peer maps the second picture into the first, as ours.
void PeerPlacement(benchmark::State& state) {
    cv::setNumThreads(1);
    const BenchPair& bench = Pair(static_cast<int>(state.range(0)));
    const vl::TColorRaster& a = *bench.pair.first;
    const vl::TColorRaster& b = *bench.pair.second;
    const cv::Mat first(a.Height(), a.Width(), CV_8UC4, const_cast<uint8_t*>(a.Data()));
    const cv::Mat second(b.Height(), b.Width(), CV_8UC4, const_cast<uint8_t*>(b.Data()));
    cv::Mat h;
    for (auto _ : state) {
        cv::Mat greyFirst, greySecond;
        cv::cvtColor(first, greyFirst, cv::COLOR_BGRA2GRAY);
        cv::cvtColor(second, greySecond, cv::COLOR_BGRA2GRAY);
        const cv::Ptr<cv::SIFT> sift = cv::SIFT::create();
        std::vector<cv::KeyPoint> keysFirst, keysSecond;
        cv::Mat descriptorsFirst, descriptorsSecond;
        sift->detectAndCompute(greyFirst, cv::noArray(), keysFirst, descriptorsFirst);
        sift->detectAndCompute(greySecond, cv::noArray(), keysSecond, descriptorsSecond);
        std::vector<std::vector<cv::DMatch>> nearest;
        cv::BFMatcher(cv::NORM_L2).knnMatch(descriptorsSecond, descriptorsFirst, nearest, 2);
        std::vector<cv::Point2f> source, target;
        for (const auto& pair : nearest) {
            if (pair.size() < 2 || !(pair[0].distance < kPeerRatio * pair[1].distance)) continue;
            source.push_back(keysSecond[static_cast<std::size_t>(pair[0].queryIdx)].pt);
            target.push_back(keysFirst[static_cast<std::size_t>(pair[0].trainIdx)].pt);
        }
        h = cv::findHomography(source, target, cv::USAC_MAGSAC, kPeerInlierThreshold);
        benchmark::DoNotOptimize(h);
    }
    if (h.empty()) return state.SkipWithError("no homography");
    // The peer puts pixel centres at whole coordinates: shift by half a pixel
    // on both sides of the map.
    vl::Homography mapping;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) mapping.m[c][r] = h.at<double>(r, c);
    const vl::Homography toPeer = vl::Homography::FromSimilarity(vl::Similarity::Translation({-0.5, -0.5}));
    const vl::Homography fromPeer = vl::Homography::FromSimilarity(vl::Similarity::Translation({0.5, 0.5}));
    state.SetLabel(bench.name);
    RecordError(state, bench, "peer", fromPeer.After(mapping.After(toPeer)), true);
}
#endif

// Where the placement puts the overlap's centre against the references,
// in the second photo's pixels: the brute-force translation of the whole
// photos, and the brute-force search of a 64-pixel patch around the centre.
struct Distances {
    double global = NAN;
    double local = NAN;
};

Distances AtOverlapCentre(const vl::Homography& mapping, const vl::test::ReferenceMatch& reference,
                          const vl::TRaster& first, const vl::TRaster& second) {
    constexpr int32_t kPatchSide = 64;
    constexpr int32_t kSearchRadius = 12;
    const vl::IntRect overlap = vl::IntRect{0, 0, first.Width(), first.Height()}.Intersect(
        vl::IntRect{0, 0, second.Width(), second.Height()}.Offset(reference.offset));
    const vl::DoublePoint centre{(overlap.left + overlap.right) / 2.0, (overlap.top + overlap.bottom) / 2.0};
    const vl::DoublePoint placed = mapping.Inverse().Map(centre);
    const vl::DoublePoint local =
        vl::test::MatchPatch(first, second, centre, reference.subPixelOffset, kPatchSide, kSearchRadius);
    return {(placed - (centre - reference.subPixelOffset)).Length(), (placed - local).Length()};
}

// Each stage on its own on every neighbouring pair of the shared sets.
void ReportSharedSets() {
    std::printf(
        "\nneighbouring pairs of the shared sets (distances at the overlap's centre, px: global = "
        "whole-photo "
        "brute-force translation, local = 64 px patch there)\n");
    for (const char* set : {"hill", "ledge", "pier", "uttower"}) {
        const std::vector<fs::path> photos = vl::test::PhotoSet(set);
        for (std::size_t i = 0; i + 1 < photos.size(); ++i) {
            const vl::HostPtr<vl::TColorRaster> a = vl::test::ReadPhoto(photos[i]),
                                                b = vl::test::ReadPhoto(photos[i + 1]);
            const vl::test::ReferenceMatch reference = vl::test::ReferenceSearch(*a, *b);
            vl::PairOptions shiftOnly, featuresOnly, perspective;
            shiftOnly.useFeatures = false;
            featuresOnly.useShift = false;
            perspective.model = vl::PlaneModel::kHomography;
            const vl::PairPlacement shift = vl::PlacePair(*a, *b, shiftOnly);
            const vl::PairPlacement features = vl::PlacePair(*a, *b, featuresOnly);
            const vl::PairPlacement projective = vl::PlacePair(*a, *b, perspective);
            const Distances s =
                shift.placed ? AtOverlapCentre(shift.mapping, reference, *a, *b) : Distances{};
            const Distances f =
                features.placed ? AtOverlapCentre(features.mapping, reference, *a, *b) : Distances{};
            const Distances p =
                projective.placed ? AtOverlapCentre(projective.mapping, reference, *a, *b) : Distances{};
            std::printf(
                "%s %zu-%zu: reference %.2f,%.2f | shift %s conf %.1f check %.3f global %.2f local %.2f | "
                "features %s inliers %d/%d check %.3f global %.2f local %.2f turn %.2f deg zoom %.4f | "
                "perspective (stage %d) local %.2f\n",
                set, i + 1, i + 2, reference.subPixelOffset.x, reference.subPixelOffset.y,
                shift.placed ? "placed" : "refused", shift.shiftConfidence, shift.shiftCheck.correlation,
                s.global, s.local, features.placed ? "placed" : "refused",
                features.features.homographyInliers, features.features.matches,
                features.featureCheck.correlation, f.global, f.local,
                features.similarity.Angle() * 180 / 3.14159265358979, features.similarity.Scale(),
                static_cast<int>(projective.stage), p.local);
        }
    }
}

// Ours and the peer's runs interleaved, pair by pair.
void Register() {
    for (int index = 0; index < 2; ++index) {
        benchmark::RegisterBenchmark("OurPlacement", OurPlacement)->Arg(index)->Unit(benchmark::kMillisecond);
#ifdef VISTALOOM_BENCH_OPENCV
        benchmark::RegisterBenchmark("PeerPlacement", PeerPlacement)
            ->Arg(index)
            ->Unit(benchmark::kMillisecond);
#endif
    }
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    vl::bench::RecordingReporter reporter;
    vl::bench::RunBenchmarks(argc, argv, reporter);
    for (const auto& [side, error] : gCornerErrors)
        std::printf("corner error %s: %.3f px\n", side.c_str(), error);
    // Only after a run of ours (not when the benchmarks are merely listed).
    if (reporter.Seconds("OurPlacement/0")) ReportSharedSets();
#ifdef VISTALOOM_BENCH_OPENCV
    reporter.PrintRatio("place_pair_vs_peer", "OurPlacement/0", "PeerPlacement/0", "<=0.5");
    reporter.PrintRatio("place_turned_pair_vs_peer", "OurPlacement/1", "PeerPlacement/1", "<=0.5");
#else
    std::printf("(OpenCV not installed: no placement peer)\n");
#endif
    return 0;
}
