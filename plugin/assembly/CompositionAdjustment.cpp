#include "assembly/CompositionAdjustment.h"

#include <algorithm>
#include <cmath>

#include "assembly/PieceMaps.h"
#include "assembly/PieceMatcher.h"
#include "geometry/IntRect.h"
#include "model/TCanvas.h"
#include "model/TPiece.h"

namespace vl {
namespace {

// A match's confidence (percent) as the pair's weight against the others.
constexpr double kPercent = 100.0;
// The turning camera holds a panorama's far photos in place; where it
// leaves pairs this far apart (pixels, root mean square) the scene is no
// panorama and free homographies are tried too.
constexpr double kTurningCameraRmsMax = 1.0;
// An adjustment that brings the shared points closer by less than this (px,
// root mean square) is left unapplied: nothing a user could see would
// change, and it would only add a step to the history.
constexpr double kRmsGainMin = 0.01;
// Photos of an ordinary lens with some overlap take at least this many to
// go round a full turn: fewer are never matched across a seam.
constexpr std::size_t kFullTurnPiecesMin = 5;
// The solver's iterations take microseconds for a few photos: the cancel
// key is polled every this many of them, as often as a user can notice.
constexpr int32_t kIterationsPerCancelPoll = 16;

struct CancelCounter {
    int32_t iterations = 0;
};

bool PollCancelKeyNowAndThen(void* context) {
    CancelCounter& counter = *static_cast<CancelCounter*>(context);
    return ++counter.iterations % kIterationsPerCancelPoll == 0 && PollCancelKeyForAdjustment(nullptr);
}

bool InFrame(DoublePoint p, double width, double height) {
    return p.x >= 0 && p.y >= 0 && p.x <= width && p.y <= height;
}

// The shared points of first and second when second's frame maps into
// first's by secondToFirst: a grid over the part of second's frame that
// first's frame covers, each point also read in first's frame. False when
// the frames do not meet.
bool PointsOfPair(const TPiece& first, const TPiece& second, const Homography& secondToFirst,
                  TPairMatches::Entry& entry) {
    const IntRect firstRect = first.GetSourceRect();
    const IntRect secondRect = second.GetSourceRect();
    // The bounds, in second's frame, of first's frame there.
    const DoubleQuad firstInSecond = secondToFirst.Inverse().Map(
        DoubleQuad::FromRect(IntRect{0, 0, firstRect.Width(), firstRect.Height()}));
    double left = secondRect.Width(), top = secondRect.Height(), right = 0, bottom = 0;
    for (int k = 0; k < 4; ++k) {
        left = std::min(left, firstInSecond[k].x);
        top = std::min(top, firstInSecond[k].y);
        right = std::max(right, firstInSecond[k].x);
        bottom = std::max(bottom, firstInSecond[k].y);
    }
    left = std::max(left, 0.0);
    top = std::max(top, 0.0);
    right = std::min(right, double(secondRect.Width()));
    bottom = std::min(bottom, double(secondRect.Height()));
    if (right <= left || bottom <= top) return false;

    constexpr int32_t kSide = TPairMatches::kPointsPerSide;
    for (int32_t row = 0; row < kSide; ++row) {
        for (int32_t column = 0; column < kSide; ++column) {
            const DoublePoint inSecond{left + (right - left) * (column + 0.5) / kSide,
                                       top + (bottom - top) * (row + 0.5) / kSide};
            const DoublePoint inFirst = secondToFirst.Map(inSecond);
            if (!InFrame(inFirst, firstRect.Width(), firstRect.Height())) continue;
            entry.points[entry.count++] = Correspondence{inFirst, inSecond};
        }
    }
    return entry.count > 0;
}

TPairMatches::Entry EntryOf(const TPiece& first, const TPiece& second, double confidence, bool acrossSeam) {
    TPairMatches::Entry entry;
    entry.first = &first;
    entry.firstRevision = first.SourceRevision();
    entry.second = &second;
    entry.secondRevision = second.SourceRevision();
    entry.acrossSeam = acrossSeam;
    entry.weight = confidence / kPercent;
    return entry;
}

// first and second as the matcher measures them: the shift match of their
// overlap as they lie, and in Perspective mode the homography its check
// refined over the overlap of a match it accepted between the two, when
// placing them or now. False when the matcher accepts no shift and holds no
// match.
bool MeasurePair(const TPiece& first, const TPiece& second, const PieceMatcher& matcher, bool perspective,
                 TPairMatches::Entry& entry) {
    std::optional<AcceptedMatch> match;
    if (perspective) match = matcher.Accepted(first, second);
    if (!match) {
        const std::optional<MatchProposal> proposal = matcher.ProposeShift(first, second);
        if (!proposal || !matcher.AcceptsShift(*proposal)) return false;
        match = AcceptedMatch{proposal->mapping, proposal->confidence};
        if (perspective)
            if (const std::optional<AcceptedMatch> refined = matcher.Accepted(first, second)) match = refined;
    }
    entry = EntryOf(first, second, match->confidence, false);
    return PointsOfPair(first, second, match->mapping, entry);
}

// The pair across the seam of a full turn: the rightmost piece matched
// against the leftmost one wherever the two lie. It counts when the match
// puts the leftmost beside the rightmost, at least half the composition's
// width to the right of where it lies. Kept either way.
const TPairMatches::Entry* MeasureSeam(const TCanvas& canvas, const PieceMatcher& matcher,
                                       TPairMatches& matches) {
    const HostVector<TPiece*>& pieces = canvas.Pieces();
    const auto byLeft = [](const TPiece* a, const TPiece* b) {
        return a->GetBounds().left < b->GetBounds().left;
    };
    const auto byRight = [](const TPiece* a, const TPiece* b) {
        return a->GetBounds().right < b->GetBounds().right;
    };
    const TPiece& leftmost = **std::min_element(pieces.begin(), pieces.end(), byLeft);
    const TPiece& rightmost = **std::max_element(pieces.begin(), pieces.end(), byRight);
    if (&leftmost == &rightmost || leftmost.GetBounds().Intersects(rightmost.GetBounds())) return nullptr;
    if (const TPairMatches::Entry* kept = matches.Find(rightmost, leftmost, true))
        return kept->count > 0 ? kept : nullptr;

    const MatchProposal proposal = matcher.Propose(rightmost, leftmost, PlaneModel::kSimilarity);
    TPairMatches::Entry entry = EntryOf(rightmost, leftmost, proposal.confidence, true);
    if (matcher.AcceptsNeighbour(proposal)) {
        const IntRect source = leftmost.GetSourceRect();
        const DoublePoint centre(source.Width() / 2.0, source.Height() / 2.0);
        const DoublePoint met = SourceToCanvas(rightmost).Map(proposal.mapping.Map(centre));
        const DoublePoint laid = SourceToCanvas(leftmost).Map(centre);
        if (met.x - laid.x > canvas.GetPiecesBounds().Width() / 2.0)
            PointsOfPair(rightmost, leftmost, proposal.mapping, entry);
    }
    const TPairMatches::Entry& kept = matches.Keep(entry);
    return kept.count > 0 ? &kept : nullptr;
}

// Every overlapping pair of placed pieces that the matcher can measure, as
// kept in matches (measured now where it holds nothing).
HostVector<TPairMatches::Entry> MeasuredPairs(const TCanvas& canvas, const PieceMatcher& matcher,
                                              TPairMatches& matches) {
    HostVector<TPairMatches::Entry> pairs;
    const HostVector<TPiece*>& pieces = canvas.Pieces();
    const bool perspective = canvas.GetMode() == TCanvas::kModePerspective;
    // Each piece against those before it: the matcher keeps the alignment
    // pyramid of the second piece of a pair while it stays the same.
    for (std::size_t j = 1; j < pieces.size(); ++j) {
        for (std::size_t i = 0; i < j; ++i) {
            const TPiece& first = *pieces[i];
            const TPiece& second = *pieces[j];
            // Pieces the perspective correction could not lay right may lie
            // apart from a neighbour they were matched with.
            if (!first.GetBounds().Intersects(second.GetBounds()) &&
                !(perspective && matcher.Accepted(first, second)))
                continue;
            const TPairMatches::Entry* entry = matches.Find(first, second);
            if (!entry) {
                TPairMatches::Entry measured;
                if (!MeasurePair(first, second, matcher, perspective, measured)) continue;
                entry = &matches.Keep(measured);
            }
            pairs.push_back(*entry);
        }
    }
    if (!perspective && pieces.size() >= kFullTurnPiecesMin)
        if (const TPairMatches::Entry* seam = MeasureSeam(canvas, matcher, matches)) pairs.push_back(*seam);
    return pairs;
}

int32_t IndexOf(const HostVector<TPiece*>& pieces, const TPiece* piece) {
    return int32_t(std::find(pieces.begin(), pieces.end(), piece) - pieces.begin());
}

HostPtr<TGlobalAdjustment> MakeAdjustment(AdjustmentModel model, const TCanvas& canvas,
                                          const HostVector<TPairMatches::Entry>& pairs) {
    const HostVector<TPiece*>& pieces = canvas.Pieces();
    HostPtr<TGlobalAdjustment> adjustment(new TGlobalAdjustment(model, int32_t(pieces.size())));
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const IntRect source = pieces[i]->GetSourceRect();
        adjustment->SetPhoto(int32_t(i), source.Width(), source.Height(), pieces[i]->GetCorners());
    }
    adjustment->SetReference(std::max(canvas.IndexOfVanishingPoint(), 0));
    for (const TPairMatches::Entry& pair : pairs)
        adjustment->AddPair(IndexOf(pieces, pair.first), IndexOf(pieces, pair.second), pair.points,
                            pair.count, pair.weight, pair.acrossSeam);
    return adjustment;
}

struct Placement {
    DoubleQuad corners;
    double rotation;
    double scale;
};

// The pieces take the adjusted maps; a piece that cannot take its new
// corners puts every piece back as it was.
void ApplyAdjustment(TCanvas& canvas, const TGlobalAdjustment& adjustment,
                     const HostVector<double>& startRotation, const HostVector<double>& startScale) {
    const HostVector<TPiece*>& pieces = canvas.Pieces();
    const bool normal = canvas.GetMode() != TCanvas::kModePerspective;
    HostVector<Placement> before;
    before.reserve(pieces.size());
    for (const TPiece* piece : pieces)
        before.push_back({piece->GetCorners(), piece->GetRotation(), piece->GetScale()});
    std::size_t applied = 0;
    try {
        for (; applied < pieces.size(); ++applied) {
            TPiece& piece = *pieces[applied];
            const int32_t i = int32_t(applied);
            if (normal)
                piece.SetPlacement(adjustment.Corners(i),
                                   piece.GetRotation() + adjustment.Rotation(i) - startRotation[applied],
                                   piece.GetScale() * adjustment.Scale(i) / startScale[applied]);
            else
                piece.SetCorners(adjustment.Corners(i));
        }
    } catch (...) {
        for (std::size_t k = 0; k <= std::min(applied, pieces.size() - 1); ++k) {
            if (normal)
                pieces[k]->SetPlacement(before[k].corners, before[k].rotation, before[k].scale);
            else
                pieces[k]->SetCorners(before[k].corners);
        }
        throw;
    }
}

}  // namespace

const TPairMatches::Entry* TPairMatches::Find(const TPiece& first, const TPiece& second,
                                              bool acrossSeam) const {
    for (const Entry& entry : entries_)
        if (entry.first == &first && entry.second == &second && entry.acrossSeam == acrossSeam &&
            entry.firstRevision == first.SourceRevision() && entry.secondRevision == second.SourceRevision())
            return &entry;
    return nullptr;
}

const TPairMatches::Entry& TPairMatches::Keep(const Entry& entry) {
    for (Entry& kept : entries_) {
        if (kept.first == entry.first && kept.second == entry.second && kept.acrossSeam == entry.acrossSeam) {
            kept = entry;
            return kept;
        }
    }
    entries_.push_back(entry);
    return entries_.back();
}

CompositionAdjustment AdjustComposition(TCanvas& canvas, const PieceMatcher& matcher, TPairMatches* matches) {
    CompositionAdjustment result;
    if (canvas.CountPieces() < 2) return result;
    HostPtr<TPairMatches> ownMatches;
    if (!matches) {
        ownMatches.reset(new TPairMatches);
        matches = ownMatches.get();
    }
    const HostVector<TPairMatches::Entry> pairs = MeasuredPairs(canvas, matcher, *matches);
    if (pairs.empty()) return result;

    const bool perspective = canvas.GetMode() == TCanvas::kModePerspective;
    HostPtr<TGlobalAdjustment> adjustment = MakeAdjustment(
        perspective ? AdjustmentModel::kTurningCamera : AdjustmentModel::kSimilarity, canvas, pairs);
    HostVector<double> startRotation, startScale;
    for (int32_t i = 0; !perspective && i < adjustment->PhotoCount(); ++i) {
        startRotation.push_back(adjustment->Rotation(i));
        startScale.push_back(adjustment->Scale(i));
    }
    CancelCounter counter;
    AdjustmentOptions options;
    options.cancelPoll = PollCancelKeyNowAndThen;
    options.cancelContext = &counter;
    AdjustmentOutcome outcome = adjustment->Adjust(options);
    if (perspective && (outcome.status != AdjustmentStatus::kAdjusted || outcome.rejectedPairs > 0 ||
                        outcome.finalRms > kTurningCameraRmsMax)) {
        HostPtr<TGlobalAdjustment> free = MakeAdjustment(AdjustmentModel::kHomography, canvas, pairs);
        const AdjustmentOutcome freeOutcome = free->Adjust(options);
        if (freeOutcome.status == AdjustmentStatus::kAdjusted &&
            (outcome.status != AdjustmentStatus::kAdjusted || freeOutcome.finalCost < outcome.finalCost)) {
            adjustment = std::move(free);
            outcome = freeOutcome;
        }
    }

    HostVector<bool> linked(canvas.Pieces().size(), false);
    for (const TPairMatches::Entry& pair : pairs) {
        linked[std::size_t(IndexOf(canvas.Pieces(), pair.first))] = true;
        linked[std::size_t(IndexOf(canvas.Pieces(), pair.second))] = true;
    }
    result.status =
        outcome.status == AdjustmentStatus::kAdjusted && outcome.startRms - outcome.finalRms < kRmsGainMin
            ? AdjustmentStatus::kUnchanged
            : outcome.status;
    result.pieces = int32_t(std::count(linked.begin(), linked.end(), true));
    result.startRms = outcome.startRms;
    result.finalRms = outcome.finalRms;
    result.setAside = outcome.rejectedPairs;
    if (!result.Adjusted()) return result;
    ApplyAdjustment(canvas, *adjustment, startRotation, startScale);
    canvas.Render(kAllRect, true);
    return result;
}

}  // namespace vl
