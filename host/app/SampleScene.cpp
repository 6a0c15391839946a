#include "app/SampleScene.h"

#include <QDir>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace vl::host {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
constexpr int kJpegQuality = 92;
constexpr int kNoiseOctaves = 5;
constexpr double kOctaveGain = 2.03;
// A turned view's corner may lie at most this far from the middle camera's
// axis: beyond it the picture plane stretches the view without bound (at 90
// degrees it would lie at infinity).
constexpr double kMaxAngleFromMiddle = 75.0 * kDegree;
// A full turn needs neighbours that a lens narrower than this can give.
constexpr double kMaxFullTurnFieldOfView = 100.0 * kDegree;

// A hash of a lattice point to [0, 1).
double Hash(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h & 0xFFFFFF) / double(0x1000000);
}

// Value noise; with cells > 0 the lattice repeats every cells columns, so
// the noise is periodic in x with that period.
double ValueNoise(double x, double y, uint32_t seed, int32_t cells) {
    const double fx = std::floor(x), fy = std::floor(y);
    int32_t ix = int32_t(fx), ix1 = ix + 1;
    const int32_t iy = int32_t(fy);
    if (cells > 0) {
        ix = (ix % cells + cells) % cells;
        ix1 = (ix + 1) % cells;
    }
    const double tx = x - fx, ty = y - fy;
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const double top = Hash(ix, iy, seed) + (Hash(ix1, iy, seed) - Hash(ix, iy, seed)) * sx;
    const double bottom = Hash(ix, iy + 1, seed) + (Hash(ix1, iy + 1, seed) - Hash(ix, iy + 1, seed)) * sx;
    return top + (bottom - top) * sy;
}

// Octaves of value noise in [0, 1). With period > 0 (in units of x) every
// octave's lattice is fitted to a whole number of cells per period.
double Fractal(double x, double y, uint32_t seed, double period) {
    double sum = 0, amplitude = 0.5, total = 0, gain = 1;
    for (int octave = 0; octave < kNoiseOctaves; ++octave) {
        if (period > 0) {
            const int32_t cells = std::max(1, int32_t(std::lround(period * gain)));
            sum += amplitude * ValueNoise(x * cells / period, y * gain, seed + octave, cells);
            gain *= kOctaveGain;
        } else {
            sum += amplitude * ValueNoise(x, y, seed + octave, 0);
            x *= kOctaveGain, y *= kOctaveGain;
        }
        total += amplitude;
        amplitude *= 0.5;
    }
    return sum / total;
}

// sin(x * frequency), or with period > 0 the nearest frequency that repeats
// a whole number of times per period.
double Wave(double x, double frequency, double period) {
    if (period <= 0) return std::sin(x * frequency);
    const double turns = std::max(1.0, std::round(frequency * period / (2 * kPi)));
    return std::sin(x * 2 * kPi * turns / period);
}

struct Rgb {
    double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The scene at a point of its own plane (units: one view height is 1.0, y
// down): sky, a ridge of rock and snow, a meadow, all with texture enough
// for the views to be matched. With period > 0 it repeats along x with that
// period.
Rgb Scene(double x, double y, double period) {
    const Rgb skyTop{40, 90, 180}, skyLow{150, 190, 235}, rock{95, 90, 88}, snow{240, 242, 248},
        meadow{70, 110, 45};
    const double ridge = 0.45 - 0.25 * Fractal(x * 1.5, 0.0, 11, period * 1.5) - 0.05 * Wave(x, 7.0, period);
    if (y < ridge) {
        const Rgb sky = Mix(skyTop, skyLow, std::clamp(y / std::max(ridge, 0.05), 0.0, 1.0));
        const double cloud = std::max(0.0, Fractal(x * 3, y * 6, 23, period * 3) - 0.55) * 2.5;
        return Mix(sky, Rgb{250, 250, 250}, std::min(cloud, 0.9));
    }
    const double meadowLine = 0.8 + 0.05 * Fractal(x * 2, 1.0, 37, period * 2);
    const double texture = Fractal(x * 24, y * 24, 51, period * 24);
    if (y > meadowLine) {
        const double grass = Fractal(x * 40, y * 40, 71, period * 40);
        return Mix(meadow, Rgb{140, 160, 70}, grass * 0.8);
    }
    const double snowAmount =
        std::clamp((meadowLine - y) / (meadowLine - ridge) * 1.4 - 0.5 + (texture - 0.5), 0.0, 1.0);
    const Rgb stone = Mix(rock, Rgb{150, 140, 130}, texture);
    return Mix(stone, snow, snowAmount > 0.55 ? 1.0 : snowAmount * 0.6);
}

struct Vector3 {
    double x, y, z;
};

// A camera ray turned by pitch (positive looks up; y points down) about the
// camera's horizontal axis, then by yaw about the vertical axis.
Vector3 Turn(Vector3 d, double yaw, double pitch) {
    const double cp = std::cos(pitch), sp = std::sin(pitch);
    const Vector3 p{d.x, d.y * cp - d.z * sp, d.y * sp + d.z * cp};
    const double cy = std::cos(yaw), sy = std::sin(yaw);
    return {p.x * cy + p.z * sy, p.y, -p.x * sy + p.z * cy};
}

// The inverse of Turn.
Vector3 Unturn(Vector3 w, double yaw, double pitch) {
    const double cy = std::cos(yaw), sy = std::sin(yaw);
    const Vector3 p{w.x * cy - w.z * sy, w.y, w.x * sy + w.z * cy};
    const double cp = std::cos(pitch), sp = std::sin(pitch);
    return {p.x, p.y * cp + p.z * sp, -p.y * sp + p.z * cp};
}

QRgb ToPixel(const Rgb& colour) {
    auto byte = [](double v) { return int(std::lround(std::clamp(v, 0.0, 255.0))); };
    return qRgb(byte(colour.r), byte(colour.g), byte(colour.b));
}

int Digits(int count) {
    return int(std::to_string(count).size());
}

std::string Padded(int number, int digits) {
    std::string text = std::to_string(number);
    return std::string(std::size_t(std::max(0, digits - int(text.size()))), '0') + text;
}

// view-N.jpg in a row, view-rR-cC.jpg in a grid.
std::string ViewName(int row, int column, int rows, int columns) {
    if (rows == 1) return "view-" + std::to_string(column + 1) + ".jpg";
    return "view-r" + Padded(row + 1, Digits(rows)) + "-c" + Padded(column + 1, Digits(columns)) + ".jpg";
}

}  // namespace

SampleSet::SampleSet(const SampleOptions& options) : options_(options) {
    if (options.width < 2 || options.height < 2) throw std::invalid_argument("the view size is too small");
    if (!(options.overlap > 0 && options.overlap < 1))
        throw std::invalid_argument("the overlap must lie between 0 and 1");
    const double w = options.width, h = options.height;
    const double stepX = w * (1.0 - options.overlap), stepY = h * (1.0 - options.overlap);
    focal_ = w / 2.0 / std::tan(options.fieldOfView * kDegree / 2);
    switch (options.layout) {
        case SampleLayout::kRow:
        case SampleLayout::kGrid: {
            const bool grid = options.layout == SampleLayout::kGrid;
            const int rows = grid ? options.rows : 1, columns = grid ? options.columns : options.views;
            if (rows < 1 || columns < 1 || rows * columns < 2)
                throw std::invalid_argument("a sample needs at least two views");
            if (options.turn)
                PlaceTurned(rows, columns, 2 * std::atan(stepX / 2 / focal_),
                            2 * std::atan(stepY / 2 / focal_));
            else
                PlaceFlat(rows, columns, stepX, stepY);
            break;
        }
        case SampleLayout::kFullTurn: {
            const int n = options.views;
            if (n < 3) throw std::invalid_argument("a full turn needs at least three views");
            // The lens that gives neighbours the overlap asked for: a shift of
            // stepX between neighbours 360 / n degrees apart.
            focal_ = stepX / (2 * std::tan(kPi / n));
            if (2 * std::atan(w / 2 / focal_) > kMaxFullTurnFieldOfView)
                throw std::invalid_argument("too few views for a full turn with that overlap");
            PlaceFlat(1, n, stepX, stepY);
            for (int i = 0; i < n; ++i) {
                views_[std::size_t(i)].yaw = 2 * kPi * i / n;
                views_[std::size_t(i)].name = "view-" + Padded(i + 1, Digits(n)) + ".jpg";
            }
            period_ = n * stepX;
            scenePeriod_ = options.turn ? 2 * kPi * focal_ / h : period_ / h;
            break;
        }
    }
    ShiftToOrigin();
}

void SampleSet::PlaceTurned(int rows, int columns, double yawStep, double pitchStep) {
    const double w = options_.width, h = options_.height, cx = w / 2, cy = h / 2;
    // The middle of the turn: the reference camera of the picture plane. The
    // middle row looks at the horizon.
    const double middleYaw = (columns - 1) * yawStep / 2, middlePitch = 0;
    const std::array<std::array<double, 2>, 4> frame = {{{0, 0}, {w, 0}, {w, h}, {0, h}}};
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            Pose pose;
            pose.name = ViewName(r, c, rows, columns);
            // Rows run from the top down: the first row looks highest.
            pose.yaw = c * yawStep;
            pose.pitch = ((rows - 1) / 2.0 - r) * pitchStep;
            for (int k = 0; k < 4; ++k) {
                const Vector3 ray{frame[k][0] - cx, frame[k][1] - cy, focal_};
                const Vector3 world = Turn(ray, pose.yaw, pose.pitch);
                const Vector3 middle = Unturn(world, middleYaw, middlePitch);
                const double length =
                    std::sqrt(middle.x * middle.x + middle.y * middle.y + middle.z * middle.z);
                if (middle.z <= length * std::cos(kMaxAngleFromMiddle))
                    throw std::invalid_argument(
                        "the views turn too far for one picture plane (use fewer views, a narrower "
                        "field of view or flat views)");
                pose.corners[2 * k] = focal_ * middle.x / middle.z + cx;
                pose.corners[2 * k + 1] = focal_ * middle.y / middle.z + cy;
            }
            views_.push_back(std::move(pose));
        }
    }
}

void SampleSet::PlaceFlat(int rows, int columns, double stepX, double stepY) {
    const double w = options_.width, h = options_.height;
    // The middle row is cut where a single row is: across the ridge.
    const double top = -(rows - 1) * stepY / 2;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            Pose pose;
            pose.name = ViewName(r, c, rows, columns);
            pose.offsetX = c * stepX;
            pose.offsetY = top + r * stepY;
            pose.corners = {pose.offsetX,     pose.offsetY,     pose.offsetX + w, pose.offsetY,
                            pose.offsetX + w, pose.offsetY + h, pose.offsetX,     pose.offsetY + h};
            views_.push_back(std::move(pose));
        }
    }
}

void SampleSet::ShiftToOrigin() {
    double minX = INFINITY, minY = INFINITY;
    for (const Pose& view : views_)
        for (int k = 0; k < 4; ++k)
            minX = std::min(minX, view.corners[2 * k]), minY = std::min(minY, view.corners[2 * k + 1]);
    for (Pose& view : views_)
        for (int k = 0; k < 4; ++k) view.corners[2 * k] -= minX, view.corners[2 * k + 1] -= minY;
}

QImage SampleSet::Render(int index) const {
    const Pose& pose = views_[std::size_t(index)];
    const int width = options_.width, height = options_.height;
    const double h = height, cx = width / 2.0, cy = h / 2.0;
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            Rgb colour;
            if (options_.turn) {
                // The scene is drawn on a cylinder around the camera.
                const Vector3 world = Turn({px - cx, py - cy, focal_}, pose.yaw, pose.pitch);
                // Around a full turn each view reads the cylinder at its own
                // turn plus the angle within the view, so that the last and
                // the first view read their overlap a period apart.
                // (The camera of a full turn does not pitch.)
                const double longitude =
                    scenePeriod_ > 0 ? pose.yaw + std::atan2(px - cx, focal_) : std::atan2(world.x, world.z);
                const double up = world.y / std::hypot(world.x, world.z);
                colour = Scene((longitude * focal_ + cx) / h, (up * focal_ + cy) / h, scenePeriod_);
            } else {
                colour = Scene((px + pose.offsetX) / h, (py + pose.offsetY) / h, scenePeriod_);
            }
            row[x] = ToPixel(colour);
        }
    }
    return image;
}

std::vector<SampleView> MakeSampleViews(const SampleOptions& options) {
    const SampleSet set(options);
    std::vector<SampleView> views;
    for (int i = 0; i < set.Count(); ++i) views.push_back({set.Name(i), set.Render(i), set.Corners(i)});
    return views;
}

void WriteSample(const std::string& folder, const SampleOptions& options) {
    const SampleSet set(options);
    const QDir dir(QString::fromStdString(folder));
    if (!dir.mkpath(QStringLiteral(".")))
        throw std::runtime_error("cannot create sample folder '" + folder + "'");

    // Each worker draws and encodes whole views; the first failure is kept.
    std::atomic<int> next{0};
    std::mutex failureLock;
    std::string failure;
    auto work = [&] {
        for (int i; (i = next++) < set.Count();) {
            const QString path = dir.filePath(QString::fromStdString(set.Name(i)));
            if (set.Render(i).save(path, "JPEG", kJpegQuality)) continue;
            const std::lock_guard<std::mutex> lock(failureLock);
            if (failure.empty()) failure = "cannot write sample view '" + path.toStdString() + "'";
            next = set.Count();
        }
    };
    const int workers = std::clamp(int(std::thread::hardware_concurrency()), 1, set.Count());
    std::vector<std::thread> threads;
    for (int t = 1; t < workers; ++t) threads.emplace_back(work);
    work();
    for (std::thread& thread : threads) thread.join();
    if (!failure.empty()) throw std::runtime_error(failure);

    std::string placements;
    for (int i = 0; i < set.Count(); ++i) {
        if (!placements.empty()) placements += "\t\n";
        placements += "fName=" + set.Name(i) + "\tfUsed=true\tfCorners=";
        char number[32];
        for (double value : set.Corners(i)) {
            std::snprintf(number, sizeof number, " %.3f", value);
            placements += number;
        }
    }
    QSaveFile file(dir.filePath(QStringLiteral("placements.txt")));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(placements.data(), qint64(placements.size())) != qint64(placements.size()) ||
        !file.commit())
        throw std::runtime_error("cannot write '" + file.fileName().toStdString() +
                                 "': " + file.errorString().toStdString());
}

}  // namespace vl::host
