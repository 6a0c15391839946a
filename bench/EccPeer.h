// OpenCV's ECC homography refinement as the benchmarks run it against the
// perspective flow: coarse to fine over a few pyramid levels.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#include <vector>

namespace vl::bench {

// Levels of the peer's pyramids, full resolution included.
inline constexpr int kEccLevels = 3;

// picture and its halvings (cv::pyrDown; a mask is resized to the nearest
// pixel instead), full resolution first.
inline std::vector<cv::Mat> EccPyramid(const cv::Mat& picture, bool mask = false) {
    std::vector<cv::Mat> levels{picture};
    for (int level = 1; level < kEccLevels; ++level) {
        levels.emplace_back();
        if (mask)
            cv::resize(levels[level - 1], levels[level],
                       cv::Size((levels[level - 1].cols + 1) / 2, (levels[level - 1].rows + 1) / 2), 0, 0,
                       cv::INTER_NEAREST);
        else
            cv::pyrDown(levels[level - 1], levels[level]);
    }
    return levels;
}

// findTransformECC finds warp with input(warp(x)) = reference(x), level
// after level from the coarsest (warp holds its start there) to full
// resolution: each level starts from the one above, its translation doubled
// and its perspective row halved. inputMasks: one per level, or none.
// Throws cv::Exception when a level does not converge.
inline void EccCoarseToFine(const std::vector<cv::Mat>& references, const std::vector<cv::Mat>& inputs,
                            const std::vector<cv::Mat>& inputMasks, cv::Mat& warp) {
    const cv::TermCriteria criteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 50, 1e-4);
    for (int level = kEccLevels - 1; level >= 0; --level) {
        cv::findTransformECC(references[level], inputs[level], warp, cv::MOTION_HOMOGRAPHY, criteria,
                             inputMasks.empty() ? cv::Mat() : inputMasks[level]);
        if (level > 0) {
            warp.at<float>(0, 2) *= 2;
            warp.at<float>(1, 2) *= 2;
            warp.at<float>(2, 0) /= 2;
            warp.at<float>(2, 1) /= 2;
        }
    }
}

}  // namespace vl::bench
