// The bundled sample: overlapping views of a drawn mountain scene, made
// deterministically, so that a fresh checkout has photos to lay out and the
// tests know where each view belongs. Views are either taken by a camera
// that turns between them (neighbours differ by a true perspective change)
// or cut from one flat picture (they differ by a translation alone).
//
// Three layouts: a row of views, a grid of rows by columns (the camera turns
// in yaw between columns and in pitch between rows, as on a panoramic head),
// and a full turn of the camera through 360 degrees, where the last view
// overlaps the first again. For the full turn the scene is drawn on a
// cylinder whose texture repeats exactly once around it, so no seam shows
// where the turn closes.
#pragma once

#include <QImage>
#include <array>
#include <string>
#include <vector>

namespace vl::host {

enum class SampleLayout { kRow, kGrid, kFullTurn };

struct SampleOptions {
    SampleLayout layout = SampleLayout::kRow;
    // Views of a row or of a full turn.
    int views = 3;
    // Rows and columns of a grid.
    int rows = 2;
    int columns = 2;
    int width = 1600;
    int height = 1200;
    // Fraction of a view's width that horizontal neighbours share, and of its
    // height that vertical neighbours share (at least that much: rows of a
    // turned grid away from the middle share more).
    double overlap = 0.4;
    // Horizontal field of view of a turned view, in degrees (a full turn
    // derives its own from the number of views and the overlap).
    double fieldOfView = 50.0;
    // Turn the camera between views; false cuts views from one flat picture.
    bool turn = true;
};

// Where view `index` lies, as the plug-in's result text gives a placement:
// top-left, top-right, bottom-right, bottom-left.
using SampleCorners = std::array<double, 8>;

struct SampleView {
    std::string name;
    QImage image;
    SampleCorners corners{};
};

// The views of one sample: their names and true placements, known at once,
// and their pictures, drawn one at a time on request (a large set never
// needs to be held in memory whole).
//
// True placements, shifted so that the composition begins at (0, 0):
// - turned row and grid: in the picture plane of the camera at the middle of
//   the turn (exact for every pixel);
// - flat row and grid: in the picture the views are cut from (exact);
// - full turn: in the strip the turn unrolls to, each view at the shift
//   that lays it on its neighbours (exact for flat views; for turned views
//   exact in the middle of each overlap, where a shift match lays neighbours
//   on each other). The strip repeats with Period(): the first view lies
//   again at (Period(), 0), where it overlaps the last.
class SampleSet {
public:
    // Throws std::invalid_argument naming the option that cannot be honoured
    // (a count below its minimum, an overlap outside (0, 1), a turned grid
    // whose views would leave the middle camera's picture plane).
    explicit SampleSet(const SampleOptions& options);

    int Count() const { return int(views_.size()); }
    // view-N.jpg in a row, view-rR-cC.jpg in a grid, view-NNN.jpg in a full
    // turn (numbers from 1, padded so that names sort in camera order).
    const std::string& Name(int index) const { return views_[std::size_t(index)].name; }
    const SampleCorners& Corners(int index) const { return views_[std::size_t(index)].corners; }
    double Period() const { return period_; }
    // Draws the view's picture (RGB32). Safe to call from several threads.
    QImage Render(int index) const;

private:
    struct Pose {
        std::string name;
        double yaw = 0;
        double pitch = 0;
        // Flat views: where the view is cut from the picture, in pixels.
        double offsetX = 0;
        double offsetY = 0;
        SampleCorners corners{};
    };

    void PlaceTurned(int rows, int columns, double yawStep, double pitchStep);
    void PlaceFlat(int rows, int columns, double stepX, double stepY);
    void ShiftToOrigin();

    SampleOptions options_;
    double focal_ = 0;
    // Period of the scene along x, in scene units (0: it does not repeat).
    double scenePeriod_ = 0;
    double period_ = 0;
    std::vector<Pose> views_;
};

// Every view drawn, for tests and small sets.
std::vector<SampleView> MakeSampleViews(const SampleOptions& options);

// Writes the views as JPEG files into folder (created if needed), drawn and
// encoded on all cores, and their placements as placements.txt in the
// result text's format. Throws std::invalid_argument for options that
// cannot be honoured and std::runtime_error naming the file that could not
// be written.
void WriteSample(const std::string& folder, const SampleOptions& options);

}  // namespace vl::host
