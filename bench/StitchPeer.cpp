// The peer of the stitch benchmark: a small OpenCV program that stitches
// photos into a panorama with cv::Stitcher in panorama mode on one thread.
//   stitch_peer OUTPUT IMAGE...
// Prints "used N" (the photos in the panorama) on standard output.
#include <cstdio>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/stitching.hpp>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: stitch_peer OUTPUT IMAGE...\n", stderr);
        return 2;
    }
    cv::setNumThreads(1);
    std::vector<cv::Mat> images;
    for (int i = 2; i < argc; ++i) {
        images.push_back(cv::imread(argv[i]));
        if (images.back().empty()) {
            std::fprintf(stderr, "stitch_peer: cannot read '%s'\n", argv[i]);
            return 3;
        }
    }
    cv::Ptr<cv::Stitcher> stitcher = cv::Stitcher::create(cv::Stitcher::PANORAMA);
    cv::Mat panorama;
    if (stitcher->stitch(images, panorama) != cv::Stitcher::OK || !cv::imwrite(argv[1], panorama)) {
        std::puts("used 0");
        return 1;
    }
    std::printf("used %zu\n", stitcher->component().size());
    return 0;
}
