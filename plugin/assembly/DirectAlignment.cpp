#include "assembly/DirectAlignment.h"

#include <algorithm>
#include <cmath>

#include "geometry/LinearAlgebra.h"

namespace vl {
namespace {

// Samples taken per level at most: more add time, not precision.
constexpr int64_t kMaximumSamples = 40000;
// Fewer covered overlap samples than this say nothing about a placement.
constexpr int64_t kMinimumSamples = 400;
constexpr int32_t kMaximumIterations = 20;
// A level ends when no corner of the first picture moves by more than this
// (pixels of that level) in a step ...
constexpr double kSettledStep = 0.01;
// ... a coarser one already at this: the next level starts a few tenths of
// its pixels away whatever it is given (the levels' blur and sampling
// differ), so precision beyond this is lost there.
constexpr double kCoarseSettledStep = 0.05;
// ... or, after the last iteration (a model that fits the pair only
// roughly keeps trading residuals), the alignment is kept when the last
// step stayed below this.
constexpr double kLooseStep = 0.1;
// A step moving a corner further than this share of the picture's size has
// run away.
constexpr double kRunawayStepShare = 0.25;
// Huber weights: residuals within this many spreads count in full.
constexpr double kHuberSpreads = 1.345;
// Median absolute residual to spread, for normally distributed residuals.
constexpr double kMedianToSpread = 1.4826;
// Grey levels: a spread below this is sensor and rounding noise.
constexpr double kSpreadFloor = 1.0;
// Levenberg damping of the normal equations' diagonal.
constexpr double kDamping = 1e-6;
// The grey gain and offset come last among the parameters.
constexpr int kGreyParameters = 2;
constexpr int kMaximumParameters = 8 + kGreyParameters;

// The model's own parameters and the grey ones.
int ParameterCount(PlaneModel model) {
    switch (model) {
        case PlaneModel::kTranslation:
            return 2 + kGreyParameters;
        case PlaneModel::kSimilarity:
            return 4 + kGreyParameters;
        case PlaneModel::kHomography:
            break;
    }
    return kMaximumParameters;
}

// A map between normalised frames, in column form: (X, Y) = ((h0·u + h1·v +
// h2) / d, (h3·u + h4·v + h5) / d) with d = h6·u + h7·v + 1. A level's
// pixels p are normalised to (p − centre) / half, half being half the
// picture's larger side, so that all parameters have like magnitudes.
struct NormalisedMap {
    double h[8] = {1, 0, 0, 0, 1, 0, 0, 0};

    DoublePoint Map(DoublePoint u, double& d) const {
        d = h[6] * u.x + h[7] * u.y + 1;
        return {(h[0] * u.x + h[1] * u.y + h[2]) / d, (h[3] * u.x + h[4] * u.y + h[5]) / d};
    }
};

struct Frame {
    DoublePoint centre;
    double half = 1;

    static Frame Of(const TGreyPlane& plane) {
        return {{plane.Width() / 2.0, plane.Height() / 2.0}, std::max(plane.Width(), plane.Height()) / 2.0};
    }
    // Pixels to normalised coordinates.
    Homography Normalising() const {
        return Homography::FromSimilarity({1 / half, 0, -centre.x / half, -centre.y / half});
    }
    DoublePoint ToPixels(DoublePoint u) const { return centre + u * half; }
};

NormalisedMap ToNormalised(const Homography& map, const Frame& from, const Frame& to) {
    const Homography n = to.Normalising().After(map.After(from.Normalising().Inverse()));
    const Matrix3x3& m = n.m;
    return {{m[0][0], m[1][0], m[2][0], m[0][1], m[1][1], m[2][1], m[0][2], m[1][2]}};
}

Homography FromNormalised(const NormalisedMap& p, const Frame& from, const Frame& to) {
    Homography n;
    n.m = Matrix3x3{{p.h[0], p.h[3], p.h[6], p.h[1], p.h[4], p.h[7], p.h[2], p.h[5], 1}};
    return to.Normalising().Inverse().After(n.After(from.Normalising()));
}

// The map as the model allows it: a similarity keeps its mean turn and
// scale and loses any perspective.
void Constrain(NormalisedMap& p, PlaneModel model) {
    if (model != PlaneModel::kSimilarity) return;
    const double a = 0.5 * (p.h[0] + p.h[4]), b = 0.5 * (p.h[3] - p.h[1]);
    p.h[0] = p.h[4] = a;
    p.h[3] = b;
    p.h[1] = -b;
    p.h[6] = p.h[7] = 0;
}

void ApplyStep(NormalisedMap& p, PlaneModel model, const double* step) {
    switch (model) {
        case PlaneModel::kTranslation:
            p.h[2] += step[0];
            p.h[5] += step[1];
            return;
        case PlaneModel::kSimilarity:
            p.h[0] += step[0];
            p.h[4] += step[0];
            p.h[3] += step[1];
            p.h[1] -= step[1];
            p.h[2] += step[2];
            p.h[5] += step[3];
            return;
        case PlaneModel::kHomography:
            for (int i = 0; i < 8; ++i) p.h[i] += step[i];
            return;
    }
}

// The geometric part of one sample's Jacobian: the derivatives of the
// residual by the model's parameters, given gX and gY, the residual's
// derivatives by the mapped point's normalised coordinates.
void GeometricJacobian(PlaneModel model, DoublePoint u, DoublePoint mapped, double d, double gX, double gY,
                       double* j) {
    switch (model) {
        case PlaneModel::kTranslation:
            j[0] = gX / d;
            j[1] = gY / d;
            return;
        case PlaneModel::kSimilarity:
            j[0] = gX * u.x + gY * u.y;
            j[1] = -gX * u.y + gY * u.x;
            j[2] = gX;
            j[3] = gY;
            return;
        case PlaneModel::kHomography: {
            const double x = gX / d, y = gY / d, w = -(gX * mapped.x + gY * mapped.y) / d;
            const double values[8] = {x * u.x, x * u.y, x, y * u.x, y * u.y, y, w * u.x, w * u.y};
            std::copy(values, values + 8, j);
            return;
        }
    }
}

struct Sample {
    DoublePoint u;  // normalised position in the first picture
    float value;
};

// The first picture's covered pixels on a grid fine enough to give up to
// kMaximumSamples of them.
HostVector<Sample> SampleFirst(const TGreyPlane& plane, const Frame& frame) {
    const double pixels = static_cast<double>(plane.Width()) * plane.Height();
    const int32_t stride = std::max(
        1, static_cast<int32_t>(std::ceil(std::sqrt(pixels / static_cast<double>(kMaximumSamples)))));
    HostVector<Sample> samples;
    samples.reserve(static_cast<std::size_t>(pixels / (stride * stride)) + 1);
    for (int32_t y = stride / 2; y < plane.Height(); y += stride)
        for (int32_t x = stride / 2; x < plane.Width(); x += stride) {
            const float value = plane.At(x, y);
            if (std::isnan(value)) continue;
            samples.push_back({(DoublePoint(x + 0.5, y + 0.5) - frame.centre) / frame.half, value});
        }
    return samples;
}

// The largest distance between where two maps put the first picture's
// corners, in pixels of the second.
double CornerStep(const NormalisedMap& before, const NormalisedMap& after, const Frame& first,
                  const Frame& second, const TGreyPlane& plane) {
    double largest = 0;
    for (int k = 0; k < 4; ++k) {
        const DoublePoint corner{(k == 1 || k == 2) ? plane.Width() : 0.0, k >= 2 ? plane.Height() : 0.0};
        const DoublePoint u = (corner - first.centre) / first.half;
        double d = 0;
        const DoublePoint a = before.Map(u, d), b = after.Map(u, d);
        largest = std::max(largest, (a - b).Length() * second.half);
    }
    return largest;
}

// The Gauss–Newton iterations of one level, until a step moves no corner by
// settledStep. gain and offset carry the grey correction from level to level.
enum class LevelResult { kAligned, kTooFewSamples, kFailed };

LevelResult AlignLevel(const TGreyPlane& first, const TGreyPlane& second, PlaneModel model,
                       double settledStep, NormalisedMap& map, double& gain, double& offset,
                       AlignmentReport& report) {
    const Frame firstFrame = Frame::Of(first), secondFrame = Frame::Of(second);
    const HostVector<Sample> samples = SampleFirst(first, firstFrame);
    const int n = ParameterCount(model);
    HostVector<double> jacobians(samples.size() * static_cast<std::size_t>(n));
    HostVector<float> residuals(samples.size()), magnitudes(samples.size());
    const double runaway = kRunawayStepShare * 2 * secondFrame.half;

    double lastStep = 0;
    for (int32_t iteration = 0; iteration < kMaximumIterations; ++iteration) {
        ++report.iterations;
        std::size_t used = 0;
        double squares = 0;
        for (const Sample& sample : samples) {
            double d = 0;
            const DoublePoint mapped = map.Map(sample.u, d);
            float value = 0, dx = 0, dy = 0;
            if (!second.SampleGradient(secondFrame.ToPixels(mapped), value, dx, dy)) continue;
            const double r = gain * value + offset - sample.value;
            double* j = &jacobians[used * static_cast<std::size_t>(n)];
            GeometricJacobian(model, sample.u, mapped, d, gain * secondFrame.half * dx,
                              gain * secondFrame.half * dy, j);
            j[n - 2] = value;
            j[n - 1] = 1;
            residuals[used] = static_cast<float>(r);
            magnitudes[used] = static_cast<float>(std::fabs(r));
            squares += r * r;
            ++used;
        }
        if (static_cast<int64_t>(used) < kMinimumSamples) return LevelResult::kTooFewSamples;
        report.samples = static_cast<int64_t>(used);
        report.residual = std::sqrt(squares / static_cast<double>(used));

        const auto middle = magnitudes.begin() + static_cast<std::ptrdiff_t>(used / 2);
        std::nth_element(magnitudes.begin(), middle, magnitudes.begin() + static_cast<std::ptrdiff_t>(used));
        const double limit = kHuberSpreads * std::max(kSpreadFloor, kMedianToSpread * *middle);

        double normal[kMaximumParameters * kMaximumParameters] = {};
        double rightSide[kMaximumParameters] = {};
        for (std::size_t i = 0; i < used; ++i) {
            const double r = residuals[i];
            const double weight = std::fabs(r) <= limit ? 1.0 : limit / std::fabs(r);
            const double* j = &jacobians[i * static_cast<std::size_t>(n)];
            for (int a = 0; a < n; ++a) {
                const double wa = weight * j[a];
                rightSide[a] -= wa * r;
                for (int b = 0; b <= a; ++b) normal[a * n + b] += wa * j[b];
            }
        }
        for (int a = 0; a < n; ++a) {
            for (int b = 0; b < a; ++b) normal[b * n + a] = normal[a * n + b];
            normal[a * n + a] *= 1 + kDamping;
        }
        if (!SolvePositiveDefinite(normal, rightSide, n)) return LevelResult::kFailed;

        const NormalisedMap before = map;
        ApplyStep(map, model, rightSide);
        gain += rightSide[n - 2];
        offset += rightSide[n - 1];
        lastStep = CornerStep(before, map, firstFrame, secondFrame, first);
        if (!(lastStep < runaway)) return LevelResult::kFailed;
        if (lastStep < settledStep) return LevelResult::kAligned;
    }
    return lastStep < kLooseStep ? LevelResult::kAligned : LevelResult::kFailed;
}

}  // namespace

bool AlignDirectly(const GreyPyramid& first, const GreyPyramid& second, PlaneModel model, int32_t startLevel,
                   Homography& mapping, AlignmentReport* report, int32_t finestLevel) {
    const int32_t levels = static_cast<int32_t>(std::min(first.size(), second.size()));
    if (finestLevel < 0 || finestLevel >= levels) return false;
    AlignmentReport figures;
    // The steps work on the map from the first picture into the second:
    // they sample the second where the first's pixels land.
    Homography inverse = mapping.Inverse();
    double gain = 1, offset = 0;
    bool aligned = false;
    for (int32_t level = std::clamp(startLevel, finestLevel, levels - 1); level >= finestLevel; --level) {
        const TGreyPlane& a = *first[static_cast<std::size_t>(level)];
        const TGreyPlane& b = *second[static_cast<std::size_t>(level)];
        const double factor = std::ldexp(1.0, level);
        const Homography atLevel =
            Homography::Scaling(1 / factor).After(inverse.After(Homography::Scaling(factor)));
        const Frame frameA = Frame::Of(a), frameB = Frame::Of(b);
        NormalisedMap map = ToNormalised(atLevel, frameA, frameB);
        Constrain(map, model);
        const double settledStep = level > finestLevel ? kCoarseSettledStep : kSettledStep;
        const LevelResult result = AlignLevel(a, b, model, settledStep, map, gain, offset, figures);
        // A small overlap may hold too few samples at the coarsest levels:
        // the alignment then starts further down.
        if (result == LevelResult::kTooFewSamples && !aligned && level > finestLevel) continue;
        if (result != LevelResult::kAligned) return false;
        aligned = true;
        inverse = Homography::Scaling(factor).After(
            FromNormalised(map, frameA, frameB).After(Homography::Scaling(1 / factor)));
    }
    mapping = inverse.Inverse();
    if (report) *report = figures;
    return true;
}

}  // namespace vl
