#include "app/SeamFinder.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vl::host {

namespace {

// The pull toward the distance split, in levels of difference, at a photo's
// edge (none where the two photos' edge weights are equal).
constexpr float kSplitPull = 12;
// Preview pixels a seam keeps from a difference at least.
constexpr int kMinClearance = 1;
constexpr float kUnreachable = std::numeric_limits<float>::infinity();
// How a path cell was reached from the step before: one of -1, 0, 1, or fresh.
constexpr int8_t kFreshStart = 2;

// Largest of the values within radius along one direction of a grid:
// count lines of length cells, the cells of a line stride apart. (Values
// are never negative.) A window of 2 * radius + 1 cells spans at most two
// blocks of that many: its largest value is the larger of the running
// maximum from its first cell to its block's end and the one from its last
// cell's block start to that cell, a few steps a cell whatever the radius.
void LineMaximum(std::vector<float>& values, int lines, int lineStride, int length, int stride, int radius) {
    const int block = 2 * radius + 1;
    std::vector<float> fromStart(length), toEnd(length);
    for (int l = 0; l < lines; ++l) {
        float* first = values.data() + std::size_t(l) * lineStride;
        for (int k = 0; k < length; ++k) {
            const float value = first[std::size_t(k) * stride];
            fromStart[k] = k % block == 0 ? value : std::max(fromStart[k - 1], value);
        }
        for (int k = length - 1; k >= 0; --k) {
            const float value = first[std::size_t(k) * stride];
            toEnd[k] = k == length - 1 || (k + 1) % block == 0 ? value : std::max(toEnd[k + 1], value);
        }
        for (int k = 0; k < length; ++k) {
            const int low = std::max(0, k - radius), high = std::min(length - 1, k + radius);
            float largest;
            if (low / block != high / block)
                largest = std::max(toEnd[low], fromStart[high]);
            else  // one block: the window starts at its start or ends at the line's end
                largest = low % block == 0 ? fromStart[high] : toEnd[low];
            first[std::size_t(k) * stride] = std::max(0.0f, largest);
        }
    }
}

}  // namespace

SeamFinder::SeamFinder(const PanoramaPreview& preview, const std::vector<ChannelGains>& gains)
    : width_(preview.Size().width()),
      owners_(std::size_t(preview.Size().width()) * preview.Size().height(), kNoPhoto),
      clearance_(std::max(kMinClearance, int(std::lround(kClearance * preview.Scale())))) {
    std::vector<float> deepest(owners_.size(), -1);
    for (int photo = 0; photo < preview.PhotoCount(); ++photo) {
        const QRect& rect = preview.Rect(photo);
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const auto* sample = preview.At(photo, x, y);
                const std::size_t at = std::size_t(y) * width_ + x;
                if (sample && sample->edgeWeight > deepest[at]) {
                    deepest[at] = sample->edgeWeight;
                    owners_[at] = uint16_t(photo);
                }
            }
    }
    const GainTables tables(gains);
    for (int first = 0; first < preview.PhotoCount(); ++first)
        for (int second = first + 1; second < preview.PhotoCount(); ++second)
            SplitPair(preview, tables, first, second);
}

void SeamFinder::SplitPair(const PanoramaPreview& preview, const GainTables& tables, int first, int second) {
    const QRect common = preview.Rect(first).intersected(preview.Rect(second));
    if (common.isEmpty()) return;
    // The cells both photos show and one of them owns, with their cost.
    const int w = common.width(), h = common.height();
    std::vector<float> cost(std::size_t(w) * h, 0);
    std::vector<uint8_t> shared(cost.size(), 0);
    std::vector<float> pull(cost.size(), 0);
    bool any = false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int px = common.left() + x, py = common.top() + y;
            const auto* a = preview.At(first, px, py);
            const auto* b = preview.At(second, px, py);
            const uint16_t owner = Owner(px, py);
            if (!a || !b || (owner != first && owner != second)) continue;
            if (a->edgeDistance < kEdgeGuard || b->edgeDistance < kEdgeGuard) continue;
            const std::size_t at = std::size_t(y) * w + x;
            float difference = 0;
            for (int c = 0; c < kCompositeChannels; ++c)
                difference +=
                    std::abs(tables.Table(first, c)[a->value[c]] - tables.Table(second, c)[b->value[c]]);
            cost[at] = difference;
            const float weights = a->edgeWeight + b->edgeWeight;
            pull[at] = weights > 0 ? kSplitPull * std::abs(a->edgeWeight - b->edgeWeight) / weights : 0;
            shared[at] = 1;
            any = true;
        }
    if (!any) return;
    LineMaximum(cost, h, w, w, 1, clearance_);
    LineMaximum(cost, w, 1, h, w, clearance_);
    for (std::size_t at = 0; at < cost.size(); ++at) cost[at] += pull[at];

    // The path runs across the direction in which the photos follow each other.
    const QRect& r1 = preview.Rect(first);
    const QRect& r2 = preview.Rect(second);
    const double dx = (r2.left() + r2.right()) - (r1.left() + r1.right());
    const double dy = (r2.top() + r2.bottom()) - (r1.top() + r1.bottom());
    const bool downward = std::abs(dx) >= std::abs(dy);  // a path from top to bottom
    const int steps = downward ? h : w, across = downward ? w : h;
    auto cell = [&](int step, int side) {
        return downward ? std::size_t(step) * w + side : std::size_t(side) * w + step;
    };
    // Before the path's position the photo on that side, from it the other.
    const bool firstBefore = downward ? dx >= 0 : dy >= 0;
    const uint16_t before = uint16_t(firstBefore ? first : second),
                   after = uint16_t(firstBefore ? second : first);

    std::vector<float> total(std::size_t(steps) * across, kUnreachable);
    std::vector<int8_t> from(total.size(), kFreshStart);
    for (int step = 0; step < steps; ++step) {
        float* row = total.data() + std::size_t(step) * across;
        const float* previous = step > 0 ? row - across : nullptr;
        int8_t* came = from.data() + std::size_t(step) * across;
        bool reached = false;
        for (int side = 0; side < across; ++side) {
            if (!shared[cell(step, side)] || !previous) continue;
            for (int8_t d = -1; d <= 1; ++d) {
                const int s = side + d;
                if (s < 0 || s >= across || previous[s] == kUnreachable) continue;
                const float value = previous[s] + cost[cell(step, side)];
                if (value < row[side]) row[side] = value, came[side] = d;
            }
            reached = reached || row[side] != kUnreachable;
        }
        // A step none of whose cells continues the path starts it afresh.
        if (!reached)
            for (int side = 0; side < across; ++side)
                if (shared[cell(step, side)]) row[side] = cost[cell(step, side)], came[side] = kFreshStart;
    }
    // Back from the cheapest end; a fresh start looks for the cheapest end
    // of the steps before it.
    int position = -1;
    for (int step = steps - 1; step >= 0; --step) {
        const float* row = total.data() + std::size_t(step) * across;
        if (position < 0) {
            for (int side = 0; side < across; ++side)
                if (row[side] != kUnreachable && (position < 0 || row[side] < row[position])) position = side;
            if (position < 0) continue;
        }
        for (int side = 0; side < across; ++side) {
            if (!shared[cell(step, side)]) continue;
            const int x = downward ? side : step, y = downward ? step : side;
            owners_[std::size_t(common.top() + y) * width_ + common.left() + x] =
                side < position ? before : after;
        }
        const int8_t came = from[std::size_t(step) * across + position];
        position = came == kFreshStart ? -1 : position + came;
    }
}

}  // namespace vl::host
