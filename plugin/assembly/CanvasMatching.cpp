// Placing pieces by their content: a new piece against every piece on the
// canvas, and one piece onto another it already overlaps.
#include "assembly/MatchTrace.h"
#include "assembly/OffsetSearch.h"
#include "base/TProgressIndicator.h"
#include "model/TAdjacentList.h"
#include "model/TCanvas.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"
#include "raster/TMonoRaster.h"

namespace vl {
namespace {

constexpr const char kMatchOthersKey[] =
    "$$$/CorvanePlugin/Shared/Vistaloom/Status/MatchOthers=Matching to other pieces...";
// A window mostly outside the pictures (transparent corners, empty rows)
// holds too little content to measure an offset on.
constexpr double kMinimumCoverage = 0.1;

// Brings the matched pieces into agreement about where piece belongs and
// links them to it. Earlier matches win: each matched piece not yet
// connected to an earlier one moves with its clump so that both predict the
// same place. Returns whether any clump moved.
bool ReconcileMatches(TPiece& piece, const HostVector<TAdjacentEntry>& matches) {
    bool moved = false;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        TPiece& qi = *matches[i].piece;
        for (std::size_t j = i + 1; j < matches.size(); ++j) {
            TPiece& qj = *matches[j].piece;
            if (qi.IsConnectedTo(qj, 0)) continue;
            const IntPoint agreed = qi.GetBounds().TopLeft() + matches[i].offset - matches[j].offset;
            qj.MoveClump(agreed - qj.GetBounds().TopLeft(), 0);
            qj.Connect(piece, matches[j]);
            moved = true;
        }
        if (!qi.IsConnectedTo(piece, 0)) qi.Connect(piece, matches[i]);
    }
    return moved;
}

}  // namespace

bool TCanvas::MatchToOthers(TPiece& piece, TProgressIndicator* progress) {
    const int32_t count = CountPieces();
    HostPtr<TProgressIndicator> ownProgress;
    if (!progress) {
        ownProgress.reset(new TProgressIndicator(kMatchOthersKey, count));
        progress = ownProgress.get();
    }

    // A cancel can only come from a step of this loop, before anything moved.
    HostVector<TAdjacentEntry> matches;
    matches.reserve(static_cast<std::size_t>(count));
    std::size_t best = 0;
    double bestConfidence = 0;
    for (int32_t i = 0; i < count; ++i) {
        progress->Step();
        TPiece& other = *GetPiece(i);
        IntPoint offset;
        const double confidence = other.MatchAgainst(*piece.WorkingRaster(), offset);
        if (!(confidence > neighbourConfidenceMin_)) continue;
        matches.push_back({&other, offset, confidence});
        if (confidence > bestConfidence) {
            best = matches.size() - 1;
            bestConfidence = confidence;
        }
    }
    if (matches.empty()) return false;

    // Where everything lay, so that a failure while the clumps are brought
    // together (an allocation, the redraw) leaves the composition as it was
    // and the piece unlinked.
    HostVector<IntPoint> before;
    before.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) before.push_back(GetPiece(i)->GetBounds().TopLeft());
    const IntPoint pieceBefore = piece.GetBounds().TopLeft();
    try {
        if (ReconcileMatches(piece, matches)) {
            CenterPieces();
            RedrawRect(GetViewRect());
        }
    } catch (...) {
        for (int32_t i = 0; i < count; ++i) GetPiece(i)->MoveTo(before[static_cast<std::size_t>(i)]);
        for (const TAdjacentEntry& match : matches) match.piece->RemoveEdge(piece);
        piece.Neighbours().Clear();
        piece.MoveTo(pieceBefore);
        throw;
    }
    // Placed after the centring, so that the piece follows its neighbours.
    const TAdjacentEntry& chosen = matches[best];
    piece.MoveTo(chosen.piece->GetBounds().TopLeft() + chosen.offset);
    return true;
}

bool TCanvas::MatchPair(TPiece& a, TPiece& b) {
    const IntRect window = FftFriendlyRect(a.OverlapRect(b));
    if (window.IsEmpty()) return false;
    const TMonoRaster first(*a.WorkingRaster(), window);
    const TMonoRaster second(*b.WorkingRaster(), window);
    if (first.CoverageFraction() < kMinimumCoverage || second.CoverageFraction() < kMinimumCoverage)
        return false;

    double confidence = 0;
    const IntPoint offset = FindOffset(first, second, confidence);
    Trace("Offset: %d %d, conf: %4.3f%%\n", offset.x, offset.y, confidence);
    if (!(confidence > pairConfidenceMin_)) return false;
    b.MoveBy(offset);
    return true;
}

}  // namespace vl
