#include "app/SampleScene.h"

#include <QDir>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace vl::host {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Horizontal field of view of one view.
constexpr double kFieldOfView = 50.0 * kPi / 180.0;
constexpr int kJpegQuality = 92;
constexpr int kNoiseOctaves = 5;

// A hash of a lattice point to [0, 1).
double Hash(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h & 0xFFFFFF) / double(0x1000000);
}

double ValueNoise(double x, double y, uint32_t seed) {
    const double fx = std::floor(x), fy = std::floor(y);
    const int32_t ix = int32_t(fx), iy = int32_t(fy);
    const double tx = x - fx, ty = y - fy;
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const double top = Hash(ix, iy, seed) + (Hash(ix + 1, iy, seed) - Hash(ix, iy, seed)) * sx;
    const double bottom = Hash(ix, iy + 1, seed) + (Hash(ix + 1, iy + 1, seed) - Hash(ix, iy + 1, seed)) * sx;
    return top + (bottom - top) * sy;
}

// Octaves of value noise in [0, 1).
double Fractal(double x, double y, uint32_t seed) {
    double sum = 0, amplitude = 0.5, total = 0;
    for (int octave = 0; octave < kNoiseOctaves; ++octave) {
        sum += amplitude * ValueNoise(x, y, seed + octave);
        total += amplitude;
        x *= 2.03, y *= 2.03, amplitude *= 0.5;
    }
    return sum / total;
}

struct Rgb {
    double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The scene at a point of its own plane (units: one view height is 1.0, y
// down): sky, a ridge of rock and snow, a meadow, all with texture enough
// for the views to be matched.
Rgb Scene(double x, double y) {
    const Rgb skyTop{40, 90, 180}, skyLow{150, 190, 235}, rock{95, 90, 88}, snow{240, 242, 248},
        meadow{70, 110, 45};
    const double ridge = 0.45 - 0.25 * Fractal(x * 1.5, 0.0, 11) - 0.05 * std::sin(x * 7.0);
    if (y < ridge) {
        const Rgb sky = Mix(skyTop, skyLow, std::clamp(y / std::max(ridge, 0.05), 0.0, 1.0));
        const double cloud = std::max(0.0, Fractal(x * 3, y * 6, 23) - 0.55) * 2.5;
        return Mix(sky, Rgb{250, 250, 250}, std::min(cloud, 0.9));
    }
    const double meadowLine = 0.8 + 0.05 * Fractal(x * 2, 1.0, 37);
    const double texture = Fractal(x * 24, y * 24, 51);
    if (y > meadowLine) {
        const double grass = Fractal(x * 40, y * 40, 71);
        return Mix(meadow, Rgb{140, 160, 70}, grass * 0.8);
    }
    const double snowAmount =
        std::clamp((meadowLine - y) / (meadowLine - ridge) * 1.4 - 0.5 + (texture - 0.5), 0.0, 1.0);
    const Rgb stone = Mix(rock, Rgb{150, 140, 130}, texture);
    return Mix(stone, snow, snowAmount > 0.55 ? 1.0 : snowAmount * 0.6);
}

// A pixel of a view at (px, py): a turned camera looks along yaw at the
// scene drawn on a cylinder; a flat view cuts the scene's plane at an offset.
Rgb ViewPixel(const SampleOptions& options, double focal, double yaw, double offset, double px, double py) {
    const double h = options.height;
    const double cx = options.width / 2.0, cy = h / 2.0;
    if (!options.turn) return Scene((px + offset) / h, py / h);
    // Ray in camera space, turned about the vertical axis.
    const double dx = px - cx, dy = py - cy, dz = focal;
    const double wx = dx * std::cos(yaw) + dz * std::sin(yaw);
    const double wz = -dx * std::sin(yaw) + dz * std::cos(yaw);
    const double longitude = std::atan2(wx, wz);
    const double height = dy / std::hypot(wx, wz);
    return Scene((longitude * focal + cx) / h, (height * focal + cy) / h);
}

// Where pixel (px, py) of the view turned by yaw lies in the picture plane
// of a camera turned by referenceYaw.
std::array<double, 2> InReferencePlane(const SampleOptions& options, double focal, double yaw,
                                       double referenceYaw, double px, double py) {
    const double cx = options.width / 2.0, cy = options.height / 2.0;
    const double dx = px - cx, dy = py - cy, dz = focal;
    const double relative = yaw - referenceYaw;
    const double wx = dx * std::cos(relative) + dz * std::sin(relative);
    const double wz = -dx * std::sin(relative) + dz * std::cos(relative);
    return {focal * wx / wz + cx, focal * dy / wz + cy};
}

QRgb ToPixel(const Rgb& colour) {
    auto byte = [](double v) { return int(std::lround(std::clamp(v, 0.0, 255.0))); };
    return qRgb(byte(colour.r), byte(colour.g), byte(colour.b));
}

}  // namespace

std::vector<SampleView> MakeSampleViews(const SampleOptions& options) {
    const double focal = options.width / 2.0 / std::tan(kFieldOfView / 2);
    const double step = options.width * (1.0 - options.overlap);
    const double yawStep = 2 * std::atan(step / 2 / focal);
    // The middle of the turn: every view stays well within 90 degrees of it.
    const double referenceYaw = (options.views - 1) * yawStep / 2;
    std::vector<SampleView> views;
    for (int i = 0; i < options.views; ++i) {
        SampleView view;
        view.name = "view-" + std::to_string(i + 1) + ".jpg";
        view.image = QImage(options.width, options.height, QImage::Format_RGB32);
        const double yaw = i * yawStep, offset = i * step;
        for (int y = 0; y < options.height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(view.image.scanLine(y));
            for (int x = 0; x < options.width; ++x)
                row[x] = ToPixel(ViewPixel(options, focal, yaw, offset, x + 0.5, y + 0.5));
        }
        const double w = options.width, h = options.height;
        const std::array<std::array<double, 2>, 4> frame = {{{0, 0}, {w, 0}, {w, h}, {0, h}}};
        for (int k = 0; k < 4; ++k) {
            const auto point =
                options.turn ? InReferencePlane(options, focal, yaw, referenceYaw, frame[k][0], frame[k][1])
                             : std::array<double, 2>{frame[k][0] + offset, frame[k][1]};
            view.corners[2 * k] = point[0];
            view.corners[2 * k + 1] = point[1];
        }
        views.push_back(std::move(view));
    }
    double minX = INFINITY, minY = INFINITY;
    for (const SampleView& view : views)
        for (int k = 0; k < 4; ++k)
            minX = std::min(minX, view.corners[2 * k]), minY = std::min(minY, view.corners[2 * k + 1]);
    for (SampleView& view : views)
        for (int k = 0; k < 4; ++k) view.corners[2 * k] -= minX, view.corners[2 * k + 1] -= minY;
    return views;
}

void WriteSample(const std::string& folder, const SampleOptions& options) {
    const QDir dir(QString::fromStdString(folder));
    if (!dir.mkpath(QStringLiteral(".")))
        throw std::runtime_error("cannot create sample folder '" + folder + "'");
    std::string placements;
    for (const SampleView& view : MakeSampleViews(options)) {
        const QString path = dir.filePath(QString::fromStdString(view.name));
        if (!view.image.save(path, "JPEG", kJpegQuality))
            throw std::runtime_error("cannot write sample view '" + path.toStdString() + "'");
        if (!placements.empty()) placements += "\t\n";
        placements += "fName=" + view.name + "\tfUsed=true\tfCorners=";
        char number[32];
        for (double value : view.corners) {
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
