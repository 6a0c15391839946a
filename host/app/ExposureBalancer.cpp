#include "app/ExposureBalancer.h"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>

namespace vl::host {

namespace {

// Values outside this range may be clipped: they say nothing about gains.
constexpr int kLowestUsable = 3;
constexpr int kHighestUsable = 250;
// The pull toward a gain of 1, relative to the overlaps' own terms.
constexpr double kPriorWeight = 1e-3;
// Gains are kept in this range whatever the overlaps say.
constexpr double kMinGain = 0.125;
constexpr double kMaxGain = 8;
// A photo's highlights: the value this fraction of its pixels stays below.
constexpr double kHighlightFraction = 0.995;
// The channels' sum stands for the photo's brightness in the common gain.
constexpr int kSumChannel = kCompositeChannels;
constexpr int kFits = kCompositeChannels + 1;
constexpr int kLevels = GainTables::kEntries;

using Linear = std::array<double, kLevels>;

Linear LinearTable() {
    Linear table{};
    for (int value = 0; value < kLevels; ++value) table[value] = SrgbToLinear(value / double(kLevels - 1));
    return table;
}

bool Usable(const PanoramaPreview::Sample& sample) {
    for (uint8_t value : sample.value)
        if (value < kLowestUsable || value > kHighestUsable) return false;
    return true;
}

// What two photos both show: the count and each photo's sums per fit.
struct Overlap {
    int first, second;
    double count = 0;
    std::array<double, kFits> firstSum{}, secondSum{};
};

std::vector<Overlap> Overlaps(const PanoramaPreview& preview, const Linear& linear) {
    std::vector<Overlap> overlaps;
    for (int i = 0; i < preview.PhotoCount(); ++i)
        for (int j = i + 1; j < preview.PhotoCount(); ++j) {
            const QRect common = preview.Rect(i).intersected(preview.Rect(j));
            if (common.isEmpty()) continue;
            Overlap overlap{i, j};
            for (int y = common.top(); y <= common.bottom(); ++y)
                for (int x = common.left(); x <= common.right(); ++x) {
                    const auto* a = preview.At(i, x, y);
                    const auto* b = preview.At(j, x, y);
                    if (!a || !b || !Usable(*a) || !Usable(*b)) continue;
                    overlap.count += 1;
                    for (int c = 0; c < kCompositeChannels; ++c) {
                        overlap.firstSum[c] += linear[a->value[c]];
                        overlap.secondSum[c] += linear[b->value[c]];
                        overlap.firstSum[kSumChannel] += linear[a->value[c]];
                        overlap.secondSum[kSumChannel] += linear[b->value[c]];
                    }
                }
            if (overlap.count > 0) overlaps.push_back(overlap);
        }
    return overlaps;
}

// Minimises the sum over overlaps of count * (g_i m_i - g_j m_j)^2 plus the
// pull toward 1; photos that overlap nothing keep a gain of 1.
std::vector<double> Solve(const std::vector<double>& shown, const std::vector<Overlap>& overlaps, int fit) {
    const int photos = int(shown.size());
    Eigen::MatrixXd a = Eigen::MatrixXd::Zero(photos, photos);
    Eigen::VectorXd b = Eigen::VectorXd::Zero(photos);
    for (const Overlap& o : overlaps) {
        const double mi = o.firstSum[fit] / o.count, mj = o.secondSum[fit] / o.count;
        const double prior = kPriorWeight * o.count * (mi * mi + mj * mj) / 2;
        a(o.first, o.first) += o.count * mi * mi + prior;
        a(o.second, o.second) += o.count * mj * mj + prior;
        a(o.first, o.second) -= o.count * mi * mj;
        a(o.second, o.first) -= o.count * mi * mj;
        b(o.first) += prior;
        b(o.second) += prior;
    }
    for (int i = 0; i < photos; ++i)
        if (a(i, i) <= 0) a(i, i) = b(i) = 1;
    const Eigen::VectorXd g = a.ldlt().solve(b);
    std::vector<double> gains(photos);
    for (int i = 0; i < photos; ++i)
        gains[i] = std::isfinite(g(i)) ? std::clamp(g(i), kMinGain, kMaxGain) : 1.0;
    // The mean of the logarithms, each photo weighted by the pixels it shows.
    double logSum = 0, weightSum = 0;
    for (int i = 0; i < photos; ++i) logSum += shown[i] * std::log(gains[i]), weightSum += shown[i];
    if (weightSum > 0)
        for (double& gain : gains) gain *= std::exp(-logSum / weightSum);
    return gains;
}

// The linear value below which kHighlightFraction of each photo's pixels
// lie, per channel; shown gets the number of pixels each photo shows.
std::vector<ChannelGains> Highlights(const PanoramaPreview& preview, const Linear& linear,
                                     std::vector<double>& shown) {
    std::vector<ChannelGains> highlights(preview.PhotoCount());
    shown.assign(preview.PhotoCount(), 0);
    for (int photo = 0; photo < preview.PhotoCount(); ++photo) {
        std::array<std::array<double, kLevels>, kCompositeChannels> histogram{};
        double count = 0;
        const QRect& rect = preview.Rect(photo);
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (const auto* sample = preview.At(photo, x, y)) {
                    for (int c = 0; c < kCompositeChannels; ++c) histogram[c][sample->value[c]] += 1;
                    count += 1;
                }
        shown[photo] = count;
        for (int c = 0; c < kCompositeChannels; ++c) {
            double below = 0;
            int value = 0;
            while (value < kLevels - 1 && (below += histogram[c][value]) < kHighlightFraction * count)
                ++value;
            highlights[photo][c] = linear[value];
        }
    }
    return highlights;
}

}  // namespace

ExposureBalancer::ExposureBalancer(const PanoramaPreview& preview) : gains_(preview.PhotoCount()) {
    const int photos = preview.PhotoCount();
    const Linear linear = LinearTable();
    const std::vector<Overlap> overlaps = Overlaps(preview, linear);
    std::vector<double> shown;
    const std::vector<ChannelGains> highlights = Highlights(preview, linear, shown);
    std::array<std::vector<double>, kFits> fitted;
    for (int fit = 0; fit < kFits; ++fit) fitted[fit] = Solve(shown, overlaps, fit);
    for (int i = 0; i < photos; ++i) {
        const auto [low, high] = std::minmax({fitted[0][i], fitted[1][i], fitted[2][i]});
        perChannel_ = perChannel_ || high - low > kChannelSpread * fitted[kSumChannel][i];
    }
    for (int i = 0; i < photos; ++i)
        for (int c = 0; c < kCompositeChannels; ++c) gains_[i][c] = fitted[perChannel_ ? c : kSumChannel][i];
    // One scale for all keeps the brightest highlights within white.
    double brightest = 0;
    for (int i = 0; i < photos; ++i)
        for (int c = 0; c < kCompositeChannels; ++c)
            brightest = std::max(brightest, gains_[i][c] * highlights[i][c]);
    if (brightest > 1)
        for (ChannelGains& gains : gains_)
            for (double& gain : gains) gain /= brightest;
}

}  // namespace vl::host
