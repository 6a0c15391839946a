// The bundled sample: overlapping views of a drawn mountain scene, made
// deterministically, so that a fresh checkout has photos to lay out and the
// tests know where each view belongs. Views are either taken by a camera
// that turns between them (neighbours differ by a true perspective change)
// or cut from one flat picture (they differ by a translation alone).
#pragma once

#include <QImage>
#include <array>
#include <string>
#include <vector>

namespace vl::host {

struct SampleOptions {
    int views = 3;
    int width = 1600;
    int height = 1200;
    // Fraction of a view's width that neighbours share.
    double overlap = 0.4;
    // Turn the camera between views; false cuts views from one flat picture.
    bool turn = true;
};

struct SampleView {
    std::string name;
    QImage image;
    // Where the view lies in the picture plane of the middle of the camera's
    // turn (for flat views: in the picture cut from), shifted so that
    // the composition begins at (0, 0): top-left, top-right, bottom-right,
    // bottom-left, as the plug-in's result text gives them.
    std::array<double, 8> corners{};
};

std::vector<SampleView> MakeSampleViews(const SampleOptions& options);

// Writes the views as view-N.jpg into folder (created if needed) and their
// placements as placements.txt in the result text's format. Throws
// std::runtime_error naming the file that could not be written.
void WriteSample(const std::string& folder, const SampleOptions& options);

}  // namespace vl::host
