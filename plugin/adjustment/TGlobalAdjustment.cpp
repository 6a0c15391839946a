#include "adjustment/TGlobalAdjustment.h"

#include <ceres/ceres.h>
#include <ceres/rotation.h>
#include <dlfcn.h>
#include <glog/logging.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <numeric>
#include <stdexcept>

#include "base/CancelKey.h"
#include "base/TException.h"

namespace vl {

namespace {

// The loss narrows in stages (scales in pixels of the fixed photo): the wide
// Cauchy stages let a photo that a wrong pair placed move towards the
// consensus of its other pairs; the last stage, Tukey's, gives a pair beyond
// its scale no pull at all, so an outvoted pair leaves no trace.
struct LossStage {
    bool redescending;
    double scale;
};
constexpr LossStage kLossStages[] = {{false, 32.0}, {false, 8.0}, {true, kRejectedPairDistance}};
constexpr int32_t kSimilarityParameters = 4;
constexpr int32_t kHomographyParameters = 8;
constexpr int32_t kTurningParameters = 3;
// The shared focal length is looked for between these multiples of the
// fixed photo's longer side (fields of view from about 150 to 3 degrees),
// to this relative precision.
constexpr double kFocalSearchLow = 0.15;
constexpr double kFocalSearchHigh = 20.0;
constexpr double kFocalSearchPrecision = 1e-6;
// The adjusted cost must not exceed the start's by more than rounding.
constexpr double kCostTolerance = 1e-9;

TGlobalAdjustment::Fault gInjectedFault = TGlobalAdjustment::Fault::kNone;

// The row-vector matrix of the similarity X = a x + b y + tx, Y = -b x + a y + ty.
Matrix3x3 SimilarityMatrix(double a, double b, double tx, double ty) {
    Matrix3x3 m;
    m[0][0] = a, m[0][1] = -b, m[0][2] = 0;
    m[1][0] = b, m[1][1] = a, m[1][2] = 0;
    m[2][0] = tx, m[2][1] = ty, m[2][2] = 1;
    return m;
}

DoublePoint Apply(const Matrix3x3& m, DoublePoint p) {
    const double in[3] = {p.x, p.y, 1};
    double out[3];
    Transform3x3(in, m, out);
    return {out[0] / out[2], out[1] / out[2]};
}

DoubleQuad FrameQuad(int32_t width, int32_t height) {
    return DoubleQuad::FromRect(IntRect{0, 0, width, height});
}

// The similarity closest (least squares) to taking the frame's corners to corners.
Matrix3x3 FitSimilarity(const DoubleQuad& frame, const DoubleQuad& corners) {
    Eigen::Matrix<double, 8, 4> a;
    Eigen::Matrix<double, 8, 1> b;
    for (int k = 0; k < 4; ++k) {
        const DoublePoint p = frame[k], q = corners[k];
        a.row(2 * k) << p.x, p.y, 1, 0;
        a.row(2 * k + 1) << p.y, -p.x, 0, 1;
        b(2 * k) = q.x, b(2 * k + 1) = q.y;
    }
    const Eigen::Vector4d s = a.colPivHouseholderQr().solve(b);
    return SimilarityMatrix(s(0), s(1), s(2), s(3));
}

// The homography taking the frame's corners exactly to corners; the
// similarity closest to them when the corners are degenerate.
Matrix3x3 FitHomography(const DoubleQuad& frame, const DoubleQuad& corners) {
    Eigen::Matrix<double, 8, 8> a;
    Eigen::Matrix<double, 8, 1> b;
    // Unknowns m00 m10 m20 m01 m11 m21 m02 m12, with m22 = 1.
    for (int k = 0; k < 4; ++k) {
        const double x = frame[k].x, y = frame[k].y, X = corners[k].x, Y = corners[k].y;
        a.row(2 * k) << x, y, 1, 0, 0, 0, -x * X, -y * X;
        a.row(2 * k + 1) << 0, 0, 0, x, y, 1, -x * Y, -y * Y;
        b(2 * k) = X, b(2 * k + 1) = Y;
    }
    const Eigen::FullPivLU<Eigen::Matrix<double, 8, 8>> lu(a);
    if (!lu.isInvertible()) return FitSimilarity(frame, corners);
    const Eigen::Matrix<double, 8, 1> h = lu.solve(b);
    Matrix3x3 m;
    m[0][0] = h(0), m[1][0] = h(1), m[2][0] = h(2);
    m[0][1] = h(3), m[1][1] = h(4), m[2][1] = h(5);
    m[0][2] = h(6), m[1][2] = h(7), m[2][2] = 1;
    return m;
}

bool Finite(double v) {
    return std::isfinite(v);
}

// Every corner of the frame stays in front under the map: no fold, no point
// at infinity.
bool InFront(const Matrix3x3& map, int32_t width, int32_t height) {
    const DoubleQuad frame = FrameQuad(width, height);
    for (int k = 0; k < 4; ++k) {
        const double in[3] = {frame[k].x, frame[k].y, 1};
        double out[3];
        Transform3x3(in, map, out);
        if (!(out[2] > 0) || !Finite(out[0]) || !Finite(out[1])) return false;
    }
    return true;
}

// A pair's point in both frames, moved to the frame's middle (and, for the
// plane models, scaled to about unit size with the canvas, so that the
// solver's parameters are of one magnitude).
struct NormalPoint {
    double x1, y1, x2, y2;
    // sqrt(weight / pair's total weight), for the plane models times the
    // fixed photo's frame scale: residuals then are pixels of the fixed photo,
    // their sum of squares the pair's weighted mean squared distance.
    double factor;
};

// Parameter blocks are differentiated this many terms at a time.
constexpr int kDerivativeStride = 4;

template <class T>
void MapPoint(int32_t stride, const T* p, double x, double y, T& X, T& Y) {
    if (stride == kSimilarityParameters) {
        X = p[0] * x + p[1] * y + p[2];
        Y = -p[1] * x + p[0] * y + p[3];
    } else {
        const T w = p[6] * x + p[7] * y + T(1.0);
        X = (p[0] * x + p[1] * y + p[2]) / w;
        Y = (p[3] * x + p[4] * y + p[5]) / w;
    }
}

// One pair's term: for each shared point, where the first photo puts it
// less where the second does (plus the period across the seam).
struct PairCost {
    const NormalPoint* points;
    int32_t count;
    int32_t stride;
    bool acrossSeam;

    template <class T>
    bool operator()(T const* const* parameters, T* residuals) const {
        for (int32_t k = 0; k < count; ++k) {
            const NormalPoint& point = points[k];
            T x1, y1, x2, y2;
            MapPoint(stride, parameters[0], point.x1, point.y1, x1, y1);
            MapPoint(stride, parameters[1], point.x2, point.y2, x2, y2);
            if (acrossSeam) x2 += parameters[2][0];
            residuals[2 * k] = (x1 - x2) * point.factor;
            residuals[2 * k + 1] = (y1 - y2) * point.factor;
        }
        return true;
    }
};

// The same for a camera turning about its centre: each photo's point is a
// ray of that photo's camera, turned into the fixed camera; the residual is
// the difference of the unit rays times the focal length (pixels at the
// middle of the fixed photo).
struct RotationPairCost {
    const NormalPoint* points;
    int32_t count;

    template <class T>
    bool operator()(T const* const* parameters, T* residuals) const {
        const T& focal = parameters[2][0];
        for (int32_t k = 0; k < count; ++k) {
            const NormalPoint& point = points[k];
            const T first[3] = {T(point.x1), T(point.y1), focal},
                    second[3] = {T(point.x2), T(point.y2), focal};
            T a[3], b[3];
            ceres::AngleAxisRotatePoint(parameters[0], first, a);
            ceres::AngleAxisRotatePoint(parameters[1], second, b);
            using std::sqrt;
            const T na = sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
            const T nb = sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
            for (int c = 0; c < 3; ++c) residuals[3 * k + c] = (a[c] / na - b[c] / nb) * focal * point.factor;
        }
        return true;
    }
};

using Column3 = Eigen::Matrix3d;

// Row-vector matrices and the column form the camera algebra is written in.
Column3 ToColumns(const Matrix3x3& m) {
    Column3 h;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) h(c, r) = m[r][c];
    return h;
}

Matrix3x3 ToRows(const Column3& h) {
    Matrix3x3 m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = h(c, r);
    return m;
}

// The camera of a frame of that size: focal length f, principal point at its middle.
Column3 Camera(double f, int32_t width, int32_t height) {
    Column3 k;
    k << f, 0, width / 2.0, 0, f, height / 2.0, 0, 0, 1;
    return k;
}

// The rotation closest to m scaled to unit determinant; how far it is.
Column3 NearestRotation(const Column3& m, double* distance = nullptr) {
    const double det = m.determinant();
    const Column3 unit = m / std::cbrt(det);
    const Eigen::JacobiSVD<Column3> svd(unit, Eigen::ComputeFullU | Eigen::ComputeFullV);
    Column3 r = svd.matrixU() * svd.matrixV().transpose();
    if (r.determinant() < 0) {
        Column3 flip = Column3::Identity();
        flip(2, 2) = -1;
        r = svd.matrixU() * flip * svd.matrixV().transpose();
    }
    if (distance != nullptr) *distance = (unit - r).squaredNorm();
    return r;
}

// Stops the solver when the poll cancels; injected faults are thrown from
// here, inside the solver, as its own failures would be.
class CancelCallback : public ceres::IterationCallback {
public:
    CancelCallback(CancelPoll poll, void* context) : poll_(poll), context_(context) {}

    ceres::CallbackReturnType operator()(const ceres::IterationSummary&) override {
        const TGlobalAdjustment::Fault fault = gInjectedFault;
        gInjectedFault = TGlobalAdjustment::Fault::kNone;
        if (fault == TGlobalAdjustment::Fault::kOutOfMemory) throw std::bad_alloc();
        if (fault == TGlobalAdjustment::Fault::kLibraryError)
            throw std::runtime_error("injected solver failure");
        if (poll_ != nullptr && poll_(context_)) {
            cancelled_ = true;
            return ceres::SOLVER_ABORT;
        }
        return ceres::SOLVER_CONTINUE;
    }
    bool Cancelled() const { return cancelled_; }

private:
    CancelPoll poll_;
    void* context_;
    bool cancelled_ = false;
};

int32_t Find(HostVector<int32_t>& parent, int32_t i) {
    while (parent[std::size_t(i)] != i)
        i = parent[std::size_t(i)] = parent[std::size_t(parent[std::size_t(i)])];
    return i;
}

// The solver's logging library takes memory when it is loaded and keeps it
// until the process ends. When the host unloads the plug-in it would go with
// it and leave that memory owned by no module; held open for good from the
// plug-in's load, it is unloaded with the process as it expects.
struct KeepLoggingLoaded {
    KeepLoggingLoaded() {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&google::IsGoogleLoggingInitialized), &info) != 0 &&
            info.dli_fname != nullptr)
            dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
};
const KeepLoggingLoaded gKeepLoggingLoaded;

}  // namespace

int32_t OffsetCorrespondences(int32_t firstWidth, int32_t firstHeight, int32_t secondWidth,
                              int32_t secondHeight, DoublePoint offset, Correspondence out[4]) {
    const double left = std::max(0.0, offset.x), top = std::max(0.0, offset.y);
    const double right = std::min(double(firstWidth), offset.x + secondWidth);
    const double bottom = std::min(double(firstHeight), offset.y + secondHeight);
    if (left >= right || top >= bottom) return 0;
    const DoublePoint corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    for (int k = 0; k < 4; ++k) out[k] = {corners[k], corners[k] - offset, 1.0};
    return 4;
}

bool PollCancelKeyForAdjustment(void*) {
    return CheckCancel();
}

void TGlobalAdjustment::InjectFault(Fault fault) noexcept {
    gInjectedFault = fault;
}

TGlobalAdjustment::TGlobalAdjustment(AdjustmentModel model, int32_t photoCount)
    : model_(model), photos_(std::size_t(std::max(photoCount, 0))) {}

TGlobalAdjustment::~TGlobalAdjustment() = default;

void TGlobalAdjustment::SetPhoto(int32_t photo, int32_t width, int32_t height, const DoubleQuad& corners) {
    if (photo < 0 || photo >= PhotoCount() || width <= 0 || height <= 0) return;
    Photo& p = photos_[std::size_t(photo)];
    p.width = width;
    p.height = height;
    const DoubleQuad frame = FrameQuad(width, height);
    p.map = model_ == AdjustmentModel::kSimilarity ? FitSimilarity(frame, corners)
                                                   : FitHomography(frame, corners);
    p.placed = std::all_of(std::begin(p.map.a), std::end(p.map.a), Finite);
}

void TGlobalAdjustment::AddPair(int32_t first, int32_t second, const Correspondence* points, int32_t count,
                                double weight, bool acrossSeam) {
    if (first < 0 || second < 0 || first >= PhotoCount() || second >= PhotoCount() || first == second) return;
    if (!(weight > 0) || !Finite(weight) || (acrossSeam && model_ != AdjustmentModel::kSimilarity)) return;
    const int32_t begin = int32_t(points_.size());
    for (int32_t k = 0; k < count; ++k) {
        const Correspondence& c = points[k];
        if (c.weight > 0 && Finite(c.weight) && Finite(c.first.x) && Finite(c.first.y) &&
            Finite(c.second.x) && Finite(c.second.y))
            points_.push_back(c);
    }
    const int32_t kept = int32_t(points_.size()) - begin;
    if (kept == 0) return;
    pairs_.push_back({first, second, begin, kept, weight, acrossSeam, 0.0});
}

DoubleQuad TGlobalAdjustment::Corners(int32_t photo) const {
    const Photo& p = photos_[std::size_t(photo)];
    DoubleQuad quad = FrameQuad(p.width, p.height);
    for (int k = 0; k < 4; ++k) quad[k] = Apply(p.map, quad[k]);
    return quad;
}

double TGlobalAdjustment::Rotation(int32_t photo) const {
    const Matrix3x3& m = Map(photo);
    return std::atan2(m[1][0], m[0][0]);
}

double TGlobalAdjustment::Scale(int32_t photo) const {
    const Matrix3x3& m = Map(photo);
    return std::hypot(m[0][0], m[1][0]);
}

// One run of the adjustment: the normalised parameters, the problem built
// for each stage of the loss, and the way back to canvas maps.
class TGlobalAdjustment::Solve {
public:
    explicit Solve(TGlobalAdjustment& owner) : owner_(owner) {}

    AdjustmentOutcome Run(const AdjustmentOptions& options);

private:
    bool Usable(const Pair& pair) const {
        return owner_.photos_[std::size_t(pair.first)].placed &&
               owner_.photos_[std::size_t(pair.second)].placed;
    }
    void ChooseAnchors();
    void Normalise();
    void BuildProblem(ceres::Problem& problem, const LossStage& stage);
    // Canvas maps from the current parameters into maps; false when one
    // is not finite or folds its frame.
    bool Denormalise(HostVector<Matrix3x3>& maps) const;
    void MeasurePairs(const HostVector<Matrix3x3>& maps, double& rms, int32_t& rejected);
    double* Parameters(int32_t photo) {
        return parameters_.data() + std::size_t(photo) * std::size_t(stride_);
    }
    const double* Parameters(int32_t photo) const {
        return parameters_.data() + std::size_t(photo) * std::size_t(stride_);
    }

    TGlobalAdjustment& owner_;
    int32_t stride_ = 0;
    HostVector<bool> inProblem_;
    HostVector<bool> anchor_;
    // Per photo: frame centre and scale of its normalisation.
    HostVector<DoublePoint> frameCentre_;
    HostVector<double> frameScale_;
    DoublePoint canvasCentre_;
    double canvasScale_ = 1;
    double referenceScale_ = 1;
    HostVector<double> parameters_;
    double period_ = 0;
    HostVector<NormalPoint> points_;
    bool anySeam_ = false;
    // The turning camera: the fixed photo's canvas map and the shared focal length.
    int32_t pivot_ = 0;
    double focal_ = 1;
    void StartRotations();
};

void TGlobalAdjustment::Solve::ChooseAnchors() {
    const std::size_t n = owner_.photos_.size();
    HostVector<int32_t> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    inProblem_.assign(n, false);
    for (const Pair& pair : owner_.pairs_) {
        if (!Usable(pair)) continue;
        inProblem_[std::size_t(pair.first)] = inProblem_[std::size_t(pair.second)] = true;
        const int32_t a = Find(parent, pair.first), b = Find(parent, pair.second);
        if (a != b) parent[std::size_t(std::max(a, b))] = std::min(a, b);
    }
    // Each group is held by its lowest-numbered photo, the reference's group by the reference.
    anchor_.assign(n, false);
    const int32_t reference = owner_.reference_;
    const bool referenceUsable =
        reference >= 0 && std::size_t(reference) < n && inProblem_[std::size_t(reference)];
    const int32_t referenceGroup = referenceUsable ? Find(parent, reference) : -1;
    for (std::size_t i = 0; i < n; ++i) {
        if (!inProblem_[i]) continue;
        const int32_t group = Find(parent, int32_t(i));
        anchor_[i] = group == referenceGroup ? int32_t(i) == reference : group == int32_t(i);
    }
}

void TGlobalAdjustment::Solve::Normalise() {
    const std::size_t n = owner_.photos_.size();
    stride_ = owner_.model_ == AdjustmentModel::kSimilarity   ? kSimilarityParameters
              : owner_.model_ == AdjustmentModel::kHomography ? kHomographyParameters
                                                              : kTurningParameters;
    frameCentre_.assign(n, DoublePoint());
    frameScale_.assign(n, 1.0);
    for (std::size_t i = 0; i < n; ++i) {
        const Photo& p = owner_.photos_[i];
        frameCentre_[i] = {p.width / 2.0, p.height / 2.0};
        frameScale_[i] = std::max(p.width, p.height) / 2.0;
    }
    // The canvas around the fixed photo (or the first in the problem), at its scale.
    int32_t pivot = owner_.reference_;
    if (pivot < 0 || std::size_t(pivot) >= n || !inProblem_[std::size_t(pivot)])
        pivot = int32_t(std::find(inProblem_.begin(), inProblem_.end(), true) - inProblem_.begin());
    pivot_ = pivot;
    const Photo& reference = owner_.photos_[std::size_t(pivot)];
    const DoubleQuad quad = owner_.Corners(pivot);
    double area = 0;
    for (int k = 0; k < 4; ++k) area += quad[k].x * quad[(k + 1) & 3].y - quad[(k + 1) & 3].x * quad[k].y;
    const double unit = std::sqrt(std::abs(area) / 2 / (double(reference.width) * reference.height));
    canvasCentre_ = quad.Centroid();
    referenceScale_ = frameScale_[std::size_t(pivot)];
    canvasScale_ = referenceScale_ * (unit > 0 && Finite(unit) ? unit : 1.0);

    // Parameters: each map with both sides normalised.
    parameters_.assign(n * std::size_t(stride_), 0.0);
    if (stride_ == kTurningParameters) StartRotations();
    for (std::size_t i = 0; i < n && stride_ != kTurningParameters; ++i) {
        if (!inProblem_[i]) continue;
        Matrix3x3 toFrame, fromCanvas, step, normal;
        toFrame[0][0] = toFrame[1][1] = frameScale_[i];
        toFrame[2][0] = frameCentre_[i].x, toFrame[2][1] = frameCentre_[i].y;
        fromCanvas[0][0] = fromCanvas[1][1] = 1 / canvasScale_;
        fromCanvas[2][0] = -canvasCentre_.x / canvasScale_,
        fromCanvas[2][1] = -canvasCentre_.y / canvasScale_;
        Multiply3x3(toFrame, owner_.photos_[i].map, step);
        Multiply3x3(step, fromCanvas, normal);
        double* p = Parameters(int32_t(i));
        if (stride_ == kSimilarityParameters) {
            p[0] = normal[0][0], p[1] = normal[1][0], p[2] = normal[2][0], p[3] = normal[2][1];
        } else {
            const double s = normal[2][2];
            p[0] = normal[0][0] / s, p[1] = normal[1][0] / s, p[2] = normal[2][0] / s;
            p[3] = normal[0][1] / s, p[4] = normal[1][1] / s, p[5] = normal[2][1] / s;
            p[6] = normal[0][2] / s, p[7] = normal[1][2] / s;
        }
    }

    // Points, and the period's start from the seam pairs' points.
    points_.clear();
    points_.reserve(owner_.points_.size());
    double seamSum = 0, seamWeight = 0;
    for (const Pair& pair : owner_.pairs_) {
        double total = 0;
        for (int32_t k = 0; k < pair.count; ++k) total += owner_.points_[std::size_t(pair.begin + k)].weight;
        for (int32_t k = 0; k < pair.count; ++k) {
            const Correspondence& c = owner_.points_[std::size_t(pair.begin + k)];
            const DoublePoint a =
                (c.first - frameCentre_[std::size_t(pair.first)]) / frameScale_[std::size_t(pair.first)];
            const DoublePoint b =
                (c.second - frameCentre_[std::size_t(pair.second)]) / frameScale_[std::size_t(pair.second)];
            if (stride_ == kTurningParameters) {
                // Rays: frame points from the frame's middle, in pixels.
                const DoublePoint ra = c.first - frameCentre_[std::size_t(pair.first)];
                const DoublePoint rb = c.second - frameCentre_[std::size_t(pair.second)];
                points_.push_back({ra.x, ra.y, rb.x, rb.y, std::sqrt(c.weight / total)});
            } else {
                points_.push_back({a.x, a.y, b.x, b.y, std::sqrt(c.weight / total) * referenceScale_});
            }
            if (pair.acrossSeam && Usable(pair)) {
                const DoublePoint shift = Apply(owner_.photos_[std::size_t(pair.first)].map, c.first) -
                                          Apply(owner_.photos_[std::size_t(pair.second)].map, c.second);
                seamSum += shift.x * c.weight, seamWeight += c.weight;
            }
        }
    }
    anySeam_ = seamWeight > 0;
    period_ = anySeam_ ? seamSum / seamWeight / canvasScale_ : 0;
}

// The turning camera's start: every start map seen from the fixed photo's
// frame is K R K^-1 for one focal length shared by all, so the focal length
// is the one under which those maps are most nearly rotations, and each
// photo's rotation the nearest one.
void TGlobalAdjustment::Solve::StartRotations() {
    const Photo& reference = owner_.photos_[std::size_t(pivot_)];
    const Column3 toReference = ToColumns(reference.map).inverse();
    HostVector<Column3> seen(owner_.photos_.size(), Column3::Identity());
    for (std::size_t i = 0; i < seen.size(); ++i)
        if (inProblem_[i]) seen[i] = toReference * ToColumns(owner_.photos_[i].map);
    auto turned = [&](std::size_t i, double f) {
        const Photo& photo = owner_.photos_[i];
        return Column3(Camera(f, reference.width, reference.height).inverse() * seen[i] *
                       Camera(f, photo.width, photo.height));
    };
    auto misfit = [&](double logFocal) {
        double sum = 0;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            if (!inProblem_[i] || int32_t(i) == pivot_) continue;
            double distance = 0;
            NearestRotation(turned(i, std::exp(logFocal)), &distance);
            sum += distance;
        }
        return sum;
    };
    // Golden-section search over the logarithm of the focal length.
    const double side = std::max(reference.width, reference.height);
    double low = std::log(kFocalSearchLow * side), high = std::log(kFocalSearchHigh * side);
    const double golden = (std::sqrt(5.0) - 1) / 2;
    while (high - low > kFocalSearchPrecision) {
        const double a = high - golden * (high - low), b = low + golden * (high - low);
        if (misfit(a) < misfit(b))
            high = b;
        else
            low = a;
    }
    focal_ = std::exp((low + high) / 2);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (!inProblem_[i]) continue;
        const Column3 r = NearestRotation(turned(i, focal_));
        ceres::RotationMatrixToAngleAxis(r.data(), Parameters(int32_t(i)));
    }
}

// The cost functions and losses are the solver's: made with the free store
// and released by the problem that owns them.
void TGlobalAdjustment::Solve::BuildProblem(ceres::Problem& problem, const LossStage& stage) {
    double totalWeight = 0;
    int32_t usable = 0;
    for (const Pair& pair : owner_.pairs_)
        if (Usable(pair)) totalWeight += pair.weight, ++usable;
    const double meanWeight = totalWeight / std::max(usable, 1);
    for (const Pair& pair : owner_.pairs_) {
        if (!Usable(pair)) continue;
        const bool turning = stride_ == kTurningParameters;
        ceres::DynamicCostFunction* cost = nullptr;
        if (turning) {
            auto* turn = new ceres::DynamicAutoDiffCostFunction<RotationPairCost, kDerivativeStride>(
                new RotationPairCost{points_.data() + pair.begin, pair.count});
            turn->AddParameterBlock(stride_);
            turn->AddParameterBlock(stride_);
            turn->AddParameterBlock(1);
            turn->SetNumResiduals(3 * pair.count);
            cost = turn;
        } else {
            auto* plane = new ceres::DynamicAutoDiffCostFunction<PairCost, kDerivativeStride>(
                new PairCost{points_.data() + pair.begin, pair.count, stride_, pair.acrossSeam});
            plane->AddParameterBlock(stride_);
            plane->AddParameterBlock(stride_);
            if (pair.acrossSeam) plane->AddParameterBlock(1);
            plane->SetNumResiduals(2 * pair.count);
            cost = plane;
        }
        double* blocks[] = {Parameters(pair.first), Parameters(pair.second), turning ? &focal_ : &period_};
        problem.AddResidualBlock(
            cost,
            new ceres::ScaledLoss(stage.redescending
                                      ? static_cast<ceres::LossFunction*>(new ceres::TukeyLoss(stage.scale))
                                      : new ceres::CauchyLoss(stage.scale),
                                  pair.weight / meanWeight, ceres::TAKE_OWNERSHIP),
            blocks, pair.acrossSeam || turning ? 3 : 2);
    }
    for (std::size_t i = 0; i < anchor_.size(); ++i)
        if (anchor_[i]) problem.SetParameterBlockConstant(Parameters(int32_t(i)));
    if (stride_ == kTurningParameters && problem.HasParameterBlock(&focal_))
        problem.SetParameterLowerBound(&focal_, 0, kFocalSearchLow * referenceScale_);
}

bool TGlobalAdjustment::Solve::Denormalise(HostVector<Matrix3x3>& maps) const {
    for (std::size_t i = 0; i < maps.size(); ++i) {
        // Anchors keep their maps bit for bit.
        if (!inProblem_[i] || anchor_[i]) continue;
        const double* p = Parameters(int32_t(i));
        if (stride_ == kTurningParameters) {
            const Photo& reference = owner_.photos_[std::size_t(pivot_)];
            const Photo& photo = owner_.photos_[i];
            Column3 r;
            ceres::AngleAxisToRotationMatrix(p, r.data());
            maps[i] = ToRows(ToColumns(reference.map) * Camera(focal_, reference.width, reference.height) *
                             r * Camera(focal_, photo.width, photo.height).inverse());
            if (!InFront(maps[i], photo.width, photo.height)) return false;
            continue;
        }
        Matrix3x3 normal =
            stride_ == kSimilarityParameters ? SimilarityMatrix(p[0], p[1], p[2], p[3]) : Matrix3x3{};
        if (stride_ == kHomographyParameters) {
            normal[0][0] = p[0], normal[1][0] = p[1], normal[2][0] = p[2];
            normal[0][1] = p[3], normal[1][1] = p[4], normal[2][1] = p[5];
            normal[0][2] = p[6], normal[1][2] = p[7], normal[2][2] = 1;
        }
        Matrix3x3 fromFrame, toCanvas, step;
        fromFrame[0][0] = fromFrame[1][1] = 1 / frameScale_[i];
        fromFrame[2][0] = -frameCentre_[i].x / frameScale_[i],
        fromFrame[2][1] = -frameCentre_[i].y / frameScale_[i];
        toCanvas[0][0] = toCanvas[1][1] = canvasScale_;
        toCanvas[2][0] = canvasCentre_.x, toCanvas[2][1] = canvasCentre_.y;
        Multiply3x3(fromFrame, normal, step);
        Multiply3x3(step, toCanvas, maps[i]);
        if (!InFront(maps[i], owner_.photos_[i].width, owner_.photos_[i].height)) return false;
    }
    return true;
}

void TGlobalAdjustment::Solve::MeasurePairs(const HostVector<Matrix3x3>& maps, double& rms,
                                            int32_t& rejected) {
    const double unit = canvasScale_ / referenceScale_;
    double sum = 0, weights = 0;
    rejected = 0;
    for (Pair& pair : owner_.pairs_) {
        if (!Usable(pair)) continue;
        double squares = 0, total = 0;
        for (int32_t k = 0; k < pair.count; ++k) {
            const Correspondence& c = owner_.points_[std::size_t(pair.begin + k)];
            DoublePoint d = Apply(maps[std::size_t(pair.first)], c.first) -
                            Apply(maps[std::size_t(pair.second)], c.second);
            if (pair.acrossSeam) d.x -= period_ * canvasScale_;
            squares += c.weight * (d.x * d.x + d.y * d.y);
            total += c.weight;
        }
        pair.distance = std::sqrt(squares / total) / unit;
        if (pair.distance > kRejectedPairDistance) ++rejected;
        sum += pair.weight * pair.distance * pair.distance;
        weights += pair.weight;
    }
    rms = weights > 0 ? std::sqrt(sum / weights) : 0;
}

AdjustmentOutcome TGlobalAdjustment::Solve::Run(const AdjustmentOptions& options) {
    AdjustmentOutcome outcome;
    ChooseAnchors();
    if (std::find(inProblem_.begin(), inProblem_.end(), true) == inProblem_.end()) return outcome;
    Normalise();

    HostVector<Matrix3x3> start(owner_.photos_.size()), adjusted(owner_.photos_.size());
    for (std::size_t i = 0; i < start.size(); ++i) start[i] = adjusted[i] = owner_.photos_[i].map;
    const double startPeriod = period_;
    int32_t rejected = 0;
    MeasurePairs(start, outcome.startRms, rejected);

    bool solved = false, cancelled = false;
    // The one guard around the solver: its exceptions end here.
    try {
        ceres::Solver::Options solverOptions;
        solverOptions.max_num_iterations = options.maxIterationsPerStage;
        solverOptions.num_threads = 1;
        solverOptions.logging_type = ceres::SILENT;
        solverOptions.minimizer_progress_to_stdout = false;
        if (ceres::IsSparseLinearAlgebraLibraryTypeAvailable(ceres::SUITE_SPARSE)) {
            solverOptions.linear_solver_type = ceres::SPARSE_NORMAL_CHOLESKY;
            solverOptions.sparse_linear_algebra_library_type = ceres::SUITE_SPARSE;
        } else if (ceres::IsSparseLinearAlgebraLibraryTypeAvailable(ceres::EIGEN_SPARSE)) {
            solverOptions.linear_solver_type = ceres::SPARSE_NORMAL_CHOLESKY;
            solverOptions.sparse_linear_algebra_library_type = ceres::EIGEN_SPARSE;
        } else {
            solverOptions.linear_solver_type = ceres::DENSE_QR;
        }
        CancelCallback callback(options.cancelPoll, options.cancelContext);
        solverOptions.callbacks.push_back(&callback);

        // The start is measured under the final loss, the stages run widest first.
        const std::size_t stages = std::size(kLossStages);
        ceres::Problem finalProblem;
        BuildProblem(finalProblem, kLossStages[stages - 1]);
        if (!finalProblem.Evaluate(ceres::Problem::EvaluateOptions(), &outcome.startCost, nullptr, nullptr,
                                   nullptr))
            throw std::runtime_error("the start cannot be evaluated");
        solved = true;
        for (std::size_t stage = 0; stage < stages && solved && !cancelled; ++stage) {
            ceres::Problem widerProblem;
            const bool last = stage + 1 == stages;
            if (!last) BuildProblem(widerProblem, kLossStages[stage]);
            ceres::Solver::Summary summary;
            ceres::Solve(solverOptions, last ? &finalProblem : &widerProblem, &summary);
            outcome.iterations += int32_t(summary.iterations.size());
            cancelled = callback.Cancelled();
            solved = summary.termination_type != ceres::FAILURE;
            if (last) outcome.finalCost = summary.final_cost;
        }
    } catch (const THostError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw THostError(kOutOfMemory);
    } catch (...) {
        solved = false;
    }
    if (cancelled) throw TCancelException();

    outcome.status = AdjustmentStatus::kFailed;
    if (solved && Finite(outcome.finalCost) && Denormalise(adjusted)) {
        outcome.status = outcome.finalCost <= outcome.startCost * (1 + kCostTolerance)
                             ? AdjustmentStatus::kAdjusted
                             : AdjustmentStatus::kUnchanged;
    }
    if (outcome.status != AdjustmentStatus::kAdjusted) {
        adjusted = start;
        period_ = startPeriod;
        outcome.finalCost = outcome.startCost;
    }
    for (std::size_t i = 0; i < adjusted.size(); ++i) owner_.photos_[i].map = adjusted[i];
    owner_.period_ = anySeam_ ? period_ * canvasScale_ : 0;
    MeasurePairs(adjusted, outcome.finalRms, outcome.rejectedPairs);
    return outcome;
}

AdjustmentOutcome TGlobalAdjustment::Adjust(const AdjustmentOptions& options) {
    Solve solve(*this);
    return solve.Run(options);
}

}  // namespace vl
