#include "assembly/TNeighbourRanking.h"

#include <algorithm>
#include <cmath>

#include "raster/Correlation.h"
#include "raster/TMonoRaster.h"

namespace vl {

namespace {

// The signature's frame: the reduced picture at its top-left, the rest grey.
constexpr int32_t kFrameSide = 2 * kSignatureSide;
constexpr uint8_t kPadding = 128;
// Signature pixels over which the picture fades into the padding.
constexpr int32_t kFadeWidth = 6;
constexpr double kPi = 3.14159265358979323846;
// The places predicted by this many of the most confident correlations count.
constexpr int32_t kTrustedPredictions = 2;

// Luminance averaged over blocks of reduction x reduction source pixels.
HostPtr<TMonoRaster> MakeSignature(const TRaster& source, double& reduction) {
    const TMonoRaster grey(source);
    const int32_t w = grey.Width(), h = grey.Height();
    reduction = std::max(1.0, double(std::max(w, h)) / kSignatureSide);
    const int32_t sw = std::max(1, int32_t(w / reduction)), sh = std::max(1, int32_t(h / reduction));
    HostPtr<TMonoRaster> reduced(new TMonoRaster(IntRect{0, 0, sw, sh}));
    const IntRect bounds = grey.GetBounds();
    for (int32_t y = 0; y < sh; ++y) {
        const int32_t y0 = int32_t(y * reduction), y1 = std::max(y0 + 1, int32_t((y + 1) * reduction));
        for (int32_t x = 0; x < sw; ++x) {
            const int32_t x0 = int32_t(x * reduction), x1 = std::max(x0 + 1, int32_t((x + 1) * reduction));
            uint32_t sum = 0;
            for (int32_t v = y0; v < std::min(y1, h); ++v) {
                const uint8_t* row = grey.PixelAddress(bounds.left, bounds.top + v);
                for (int32_t u = x0; u < std::min(x1, w); ++u) sum += row[u];
            }
            const int32_t count = (std::min(y1, h) - y0) * (std::min(x1, w) - x0);
            *reduced->PixelAddress(x, y) = uint8_t(sum / uint32_t(std::max(count, 1)));
        }
    }
    // Equalised, so that faint texture counts as much as strong, and faded
    // into the grey around it near its edges, so that the edges of the
    // picture do not correlate with each other.
    reduced->Equalize();
    HostPtr<TMonoRaster> frame(new TMonoRaster(IntRect{0, 0, kFrameSide, kFrameSide}));
    frame->FillRect(kPadding, frame->GetBounds());
    for (int32_t y = 0; y < sh; ++y) {
        for (int32_t x = 0; x < sw; ++x) {
            const int32_t edge = std::min({x, y, sw - 1 - x, sh - 1 - y});
            const double fade =
                edge >= kFadeWidth ? 1.0 : 0.5 - 0.5 * std::cos(kPi * (edge + 0.5) / kFadeWidth);
            const double value = kPadding + (*reduced->PixelAddress(x, y) - kPadding) * fade;
            *frame->PixelAddress(x, y) = uint8_t(std::lround(value));
        }
    }
    return frame;
}

}  // namespace

TNeighbourRanking::TNeighbourRanking() = default;
TNeighbourRanking::~TNeighbourRanking() = default;

const TNeighbourRanking::Photo* TNeighbourRanking::Find(int32_t id) const noexcept {
    for (const Photo& photo : photos_)
        if (photo.id == id) return &photo;
    return nullptr;
}

TNeighbourRanking::Photo* TNeighbourRanking::Find(int32_t id) noexcept {
    return const_cast<Photo*>(static_cast<const TNeighbourRanking&>(*this).Find(id));
}

void TNeighbourRanking::SetPhoto(int32_t id, const TRaster& source) {
    double reduction = 1;
    HostPtr<TMonoRaster> signature = MakeSignature(source, reduction);
    Photo* existing = Find(id);
    if (existing == nullptr) {
        photos_.push_back({id, std::move(signature), reduction, source.Width(), source.Height(), IntRect{}});
        return;
    }
    existing->signature = std::move(signature);
    existing->reduction = reduction;
    existing->sourceWidth = source.Width();
    existing->sourceHeight = source.Height();
}

void TNeighbourRanking::SetBounds(int32_t id, const IntRect& bounds) {
    if (Photo* photo = Find(id)) photo->bounds = bounds;
}

void TNeighbourRanking::Remove(int32_t id) noexcept {
    photos_.erase(std::remove_if(photos_.begin(), photos_.end(), [id](const Photo& p) { return p.id == id; }),
                  photos_.end());
}

HostVector<NeighbourCandidate> TNeighbourRanking::Rank(int32_t id, int32_t maxCount) const {
    HostVector<NeighbourCandidate> ranked;
    const Photo* subject = Find(id);
    if (subject == nullptr) return ranked;
    maxCount = std::clamp(maxCount, 0, kCandidateMatchesMax);

    // Each correlation predicts a place for the new photo: the placed
    // photo's top-left plus the shift, in canvas units of that photo.
    HostVector<IntRect> predictions;
    for (const Photo& placed : photos_) {
        if (&placed == subject || placed.bounds.IsEmpty()) continue;
        double confidence = 0;
        const IntPoint shift = PhaseCorrelate(*placed.signature, *subject->signature, confidence);
        ranked.push_back({placed.id, confidence, false});
        const double scale = placed.bounds.Width() / double(placed.sourceWidth);
        const IntPoint topLeft =
            placed.bounds.TopLeft() + IntPoint{int32_t(std::lround(shift.x * placed.reduction * scale)),
                                               int32_t(std::lround(shift.y * placed.reduction * scale))};
        predictions.push_back({topLeft.x, topLeft.y,
                               topLeft.x + int32_t(std::lround(subject->sourceWidth * scale)),
                               topLeft.y + int32_t(std::lround(subject->sourceHeight * scale))});
    }
    // The places the most confident correlations agree on count: a placed
    // photo there is a neighbour even when its own signature says little.
    HostVector<std::size_t> order(ranked.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return ranked[a].confidence > ranked[b].confidence; });
    const std::size_t trusted = std::min(order.size(), std::size_t(kTrustedPredictions));
    for (NeighbourCandidate& candidate : ranked)
        for (std::size_t k = 0; k < trusted; ++k)
            candidate.nearPrediction =
                candidate.nearPrediction || Find(candidate.id)->bounds.Intersects(predictions[order[k]]);
    // (std::sort: a stable sort would take a buffer from the C++ runtime.)
    std::sort(ranked.begin(), ranked.end(), [](const NeighbourCandidate& a, const NeighbourCandidate& b) {
        if (a.nearPrediction != b.nearPrediction) return a.nearPrediction;
        if (a.confidence != b.confidence) return a.confidence > b.confidence;
        return a.id < b.id;
    });
    if (ranked.size() > std::size_t(maxCount)) ranked.resize(std::size_t(maxCount));
    return ranked;
}

}  // namespace vl
