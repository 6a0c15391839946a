#include "assembly/FeatureRegistration.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <utility>
#include <vector>

#include "base/HostMemory.h"
#include "raster/TRaster.h"

namespace vl {
namespace {

// Pixels with alpha below this are left out of detection, and so are the
// pixels this close to them on the detection copy: the edge of a picture's
// coverage is not a feature of its content.
constexpr uint8_t kCoveredAlpha = 128;
constexpr int kCoverageMargin = 4;
// Lowe's ratio: a match counts when its nearest descriptor is clearly
// nearer than the second nearest.
constexpr float kMatchRatio = 0.8f;
// Fewer matches than this cannot support a robust fit.
constexpr int32_t kMinimumMatches = 8;
// The robust fit's inlier threshold, in pixels of the detection copies,
// about where keypoint positions scatter there.
constexpr double kDetectionInlierThreshold = 2.0;
// The similarity keeps the homography inliers it predicts within this
// many inlier thresholds: a view from aside bends the outer ones away.
constexpr double kSimilarityToleranceFactor = 4.0;
constexpr int kSimilarityRounds = 3;
constexpr int kFitIterations = 5000;
constexpr double kFitConfidence = 0.999;
// Zooms beyond these do not relate two photos of one scene.
constexpr double kMinimumScale = 0.25;
constexpr double kMaximumScale = 4.0;
// The detector's contrast threshold starts at the library's default. A
// picture of faint detail (a sky of soft clouds, haze) that holds fewer
// keypoints than kFeaturesWanted there is searched again at half the
// threshold, down to kContrastThresholdMin; pictures with texture keep the
// keypoints they always had.
constexpr double kContrastThreshold = 0.04;
constexpr int kOctaveLayers = 3;
constexpr double kContrastThresholdMin = 0.005;
constexpr std::size_t kFeaturesWanted = 100;

FeatureLibraryFault gInjectedFault = FeatureLibraryFault::kNone;
int32_t gCallsBeforeFault = 0;

// The library's own error comes from the library: a resize to no size.
void RaiseInjectedFault() {
    if (gInjectedFault == FeatureLibraryFault::kNone || gCallsBeforeFault-- > 0) return;
    switch (std::exchange(gInjectedFault, FeatureLibraryFault::kNone)) {
        case FeatureLibraryFault::kLibraryError: {
            cv::Mat nothing;
            cv::resize(cv::Mat(), nothing, cv::Size());
            return;
        }
        case FeatureLibraryFault::kOutOfMemory:
            throw std::bad_alloc();
        case FeatureLibraryFault::kNone:
            return;
    }
}

// The one guard around calls into the feature library. Its exceptions end
// here: out of memory as the host's code, anything else as false (a failed
// step). The plug-in's own exceptions from inside call pass through. The
// library is kept to the calling thread.
template <class Call>
bool CallFeatureLibrary(Call&& call) {
    try {
        if (cv::getNumThreads() != 1) cv::setNumThreads(1);
        RaiseInjectedFault();
        call();
        return true;
    } catch (const cv::Exception& error) {
        if (error.code == cv::Error::StsNoMem) throw THostError(kOutOfMemory);
        return false;
    } catch (const std::bad_alloc&) {
        throw THostError(kOutOfMemory);
    } catch (const std::exception&) {
        return false;
    }
}

// The grey picture and the coverage mask (255 covered, 0 not) of raster;
// returns whether every pixel is covered.
bool GreyAndMask(const TRaster& raster, HostVector<uint8_t>& grey, HostVector<uint8_t>& mask) {
    const int32_t width = raster.Width(), height = raster.Height();
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    grey.assign(pixels, 0);
    mask.assign(pixels, 0);
    bool whole = raster.StoredLeft() == 0 && raster.StoredRight() >= width;
    const int32_t left = raster.StoredLeft(), right = std::min(raster.StoredRight(), width);
    for (int32_t y = 0; y < height && left < right; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        const uint8_t* pixels = raster.PixelAddress(left, y);
        if (raster.BytesPerPixel() == 1) {
            std::copy(pixels, pixels + (right - left), &grey[row + static_cast<std::size_t>(left)]);
            std::fill_n(&mask[row + static_cast<std::size_t>(left)], right - left, uint8_t{255});
            continue;
        }
        LuminanceRun(pixels, &grey[row + static_cast<std::size_t>(left)], right - left);
        for (int32_t x = left; x < right; ++x) {
            const bool covered = pixels[4 * (x - left) + 3] >= kCoveredAlpha;
            mask[row + static_cast<std::size_t>(x)] = covered ? 255 : 0;
            whole = whole && covered;
        }
    }
    return whole;
}

// From OpenCV's column form (H · (x, y, 1)ᵀ) to the system's row form.
Homography FromLibraryMatrix(const cv::Mat& h) {
    Homography map;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) map.m[c][r] = h.at<double>(r, c);
    return map.Normalised();
}

// Whether the map takes the rectangle (0, 0, width, height) to a convex
// quadrilateral of the same orientation, neither much smaller nor larger.
bool IsPlausible(const Homography& map, int32_t width, int32_t height) {
    const DoubleQuad corners = map.Map(DoubleQuad::FromRect(IntRect{0, 0, width, height}));
    double twiceArea = 0;
    for (int k = 0; k < 4; ++k) {
        const DoublePoint p = corners[k], q = corners[(k + 1) % 4], r = corners[(k + 2) % 4];
        const DoublePoint edge = q - p, next = r - q;
        if (!(edge.x * next.y - edge.y * next.x > 0)) return false;
        twiceArea += p.x * q.y - q.x * p.y;
    }
    const double ratio = 0.5 * twiceArea / (static_cast<double>(width) * height);
    return ratio > kMinimumScale * kMinimumScale && ratio < kMaximumScale * kMaximumScale;
}

// The similarity through the inliers, refitted on those it predicts within
// tolerance; returns how many it keeps.
int32_t FitInlierSimilarity(const HostVector<DoublePoint>& from, const HostVector<DoublePoint>& to,
                            double tolerance, Similarity& similarity) {
    HostVector<DoublePoint> keptFrom(from), keptTo(to);
    similarity = FitSimilarity(keptFrom.data(), keptTo.data(), keptFrom.size());
    for (int round = 0; round < kSimilarityRounds; ++round) {
        keptFrom.clear();
        keptTo.clear();
        for (std::size_t i = 0; i < from.size(); ++i) {
            if ((similarity.Map(from[i]) - to[i]).Length() > tolerance) continue;
            keptFrom.push_back(from[i]);
            keptTo.push_back(to[i]);
        }
        if (keptFrom.size() < 2) return 0;
        similarity = FitSimilarity(keptFrom.data(), keptTo.data(), keptFrom.size());
    }
    return static_cast<int32_t>(keptFrom.size());
}

}  // namespace

void InjectFeatureLibraryFault(FeatureLibraryFault fault, int32_t callsBefore) noexcept {
    gInjectedFault = fault;
    gCallsBeforeFault = callsBefore;
}

HostPtr<TFeatureSet> DetectFeatures(const TRaster& raster) {
    const int32_t width = raster.Width(), height = raster.Height();
    const double scale = std::min(1.0, static_cast<double>(kDetectionSide) / std::max({width, height, 1}));
    HostPtr<TFeatureSet> features(new TFeatureSet(width, height, scale));
    HostVector<uint8_t> grey, mask;
    const bool whole = GreyAndMask(raster, grey, mask);
    if (width <= 0 || height <= 0) return features;

    const bool done = CallFeatureLibrary([&] {
        cv::Mat image(height, width, CV_8UC1, grey.data()), coverage(height, width, CV_8UC1, mask.data());
        if (scale < 1) {
            const cv::Size size(std::max(1, static_cast<int>(std::lround(width * scale))),
                                std::max(1, static_cast<int>(std::lround(height * scale))));
            cv::resize(cv::Mat(image), image, size, 0, 0, cv::INTER_AREA);
            // A reduced pixel counts as covered only when all it was made of was.
            cv::resize(cv::Mat(coverage), coverage, size, 0, 0, cv::INTER_AREA);
            cv::threshold(coverage, coverage, 254, 255, cv::THRESH_BINARY);
        }
        if (!whole)
            cv::erode(cv::Mat(coverage), coverage,
                      cv::getStructuringElement(cv::MORPH_RECT,
                                                cv::Size(2 * kCoverageMargin + 1, 2 * kCoverageMargin + 1)));
        std::vector<cv::KeyPoint> keypoints;
        cv::Mat descriptors;
        for (double contrast = kContrastThreshold;
             keypoints.size() < kFeaturesWanted && contrast >= kContrastThresholdMin; contrast /= 2) {
            const cv::Ptr<cv::SIFT> sift = cv::SIFT::create(kMaximumFeatures, kOctaveLayers, contrast);
            keypoints.clear();
            if (whole)
                sift->detectAndCompute(image, cv::noArray(), keypoints, descriptors);
            else
                sift->detectAndCompute(image, coverage, keypoints, descriptors);
        }
        // The library puts pixel centres at whole coordinates.
        const double toLocalX = static_cast<double>(width) / image.cols;
        const double toLocalY = static_cast<double>(height) / image.rows;
        features->Reserve(static_cast<int32_t>(keypoints.size()));
        for (std::size_t i = 0; i < keypoints.size(); ++i)
            features->Add({(keypoints[i].pt.x + 0.5) * toLocalX, (keypoints[i].pt.y + 0.5) * toLocalY},
                          descriptors.ptr<float>(static_cast<int>(i)));
    });
    if (!done) features->MarkIncomplete();
    return features;
}

FeatureRegistration RegisterFeatures(const TFeatureSet& first, const TFeatureSet& second) {
    FeatureRegistration result;
    if (!first.Complete() || !second.Complete()) {
        result.failure = FeatureFailure::kLibraryFailure;
        return result;
    }
    if (first.Count() < kMinimumMatches || second.Count() < kMinimumMatches) {
        result.failure = FeatureFailure::kTooFewFeatures;
        return result;
    }
    // The threshold of the coarser of the two detections, in local pixels.
    const double threshold =
        kDetectionInlierThreshold / std::min(first.DetectionScale(), second.DetectionScale());
    HostVector<DoublePoint> from, to;
    bool fitted = false;
    const bool done = CallFeatureLibrary([&] {
        const cv::Mat firstDescriptors(first.Count(), TFeatureSet::kDescriptorLength, CV_32F,
                                       const_cast<float*>(first.Descriptors()));
        const cv::Mat secondDescriptors(second.Count(), TFeatureSet::kDescriptorLength, CV_32F,
                                        const_cast<float*>(second.Descriptors()));
        std::vector<std::vector<cv::DMatch>> nearest;
        cv::BFMatcher(cv::NORM_L2).knnMatch(secondDescriptors, firstDescriptors, nearest, 2);
        // The point lists as the library's matrices, so that the library
        // allocates them (the plug-in's own containers take host memory).
        cv::Mat source(static_cast<int>(nearest.size()), 1, CV_32FC2), target(source.size(), CV_32FC2);
        int count = 0;
        for (const std::vector<cv::DMatch>& pair : nearest) {
            if (pair.size() < 2 || !(pair[0].distance < kMatchRatio * pair[1].distance)) continue;
            const DoublePoint s = second.Position(pair[0].queryIdx), t = first.Position(pair[0].trainIdx);
            source.at<cv::Point2f>(count) = {static_cast<float>(s.x), static_cast<float>(s.y)};
            target.at<cv::Point2f>(count) = {static_cast<float>(t.x), static_cast<float>(t.y)};
            ++count;
        }
        result.matches = count;
        if (result.matches < kMinimumMatches) return;
        cv::Mat inliers;
        const cv::Mat h =
            cv::findHomography(source.rowRange(0, count), target.rowRange(0, count), cv::USAC_MAGSAC,
                               threshold, inliers, kFitIterations, kFitConfidence);
        if (h.empty()) return;
        result.homography = FromLibraryMatrix(h);
        for (int i = 0; i < inliers.rows; ++i) {
            if (inliers.at<uint8_t>(i) == 0) continue;
            const cv::Point2f s = source.at<cv::Point2f>(i), t = target.at<cv::Point2f>(i);
            from.push_back({s.x, s.y});
            to.push_back({t.x, t.y});
        }
        fitted = true;
    });
    if (!done) {
        result.failure = FeatureFailure::kLibraryFailure;
        return result;
    }
    if (result.matches < kMinimumMatches) {
        result.failure = FeatureFailure::kTooFewMatches;
        return result;
    }
    result.homographyInliers = static_cast<int32_t>(from.size());
    if (!fitted || result.homographyInliers < kMinimumInliers) {
        result.failure = FeatureFailure::kNoConsistentModel;
        return result;
    }
    result.similarityInliers =
        FitInlierSimilarity(from, to, kSimilarityToleranceFactor * threshold, result.similarity);
    const double scale = result.similarity.Scale();
    if (!IsPlausible(result.homography, second.Width(), second.Height()) || !(scale > kMinimumScale) ||
        !(scale < kMaximumScale)) {
        result.failure = FeatureFailure::kImplausibleModel;
        return result;
    }
    result.confidence = 100.0 * (1.0 - kChanceInliers / result.homographyInliers);
    return result;
}

}  // namespace vl
