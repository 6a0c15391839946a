#include "assembly/CanvasMatching.h"

#include "assembly/PieceMatcher.h"
#include "base/TProgressIndicator.h"
#include "model/TAdjacentList.h"
#include "model/TCanvas.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"

namespace vl {
namespace {

constexpr const char kMatchOthersKey[] =
    "$$$/CorvanePlugin/Shared/Vistaloom/Status/MatchOthers=Matching to other pieces...";
// Gap between a piece that matched nothing and the rightmost piece.
constexpr int32_t kUnmatchedGap = 10;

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

bool MatchToOthers(TCanvas& canvas, TPiece& piece, const PieceMatcher& matcher,
                   TProgressIndicator* progress) {
    const int32_t count = canvas.CountPieces();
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
        TPiece& other = *canvas.GetPiece(i);
        const MatchProposal proposal = matcher.Propose(other, *piece.WorkingRaster());
        if (!matcher.AcceptsNeighbour(proposal)) continue;
        matches.push_back({&other, proposal.offset, proposal.confidence});
        if (proposal.confidence > bestConfidence) {
            best = matches.size() - 1;
            bestConfidence = proposal.confidence;
        }
    }
    if (matches.empty()) return false;

    // Where everything lay, so that a failure while the clumps are brought
    // together (an allocation, the redraw) leaves the composition as it was
    // and the piece unlinked.
    HostVector<IntPoint> before;
    before.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) before.push_back(canvas.GetPiece(i)->GetBounds().TopLeft());
    const IntPoint pieceBefore = piece.GetBounds().TopLeft();
    try {
        if (ReconcileMatches(piece, matches)) {
            canvas.CenterPieces();
            canvas.RedrawRect(canvas.GetViewRect());
        }
    } catch (...) {
        for (int32_t i = 0; i < count; ++i) canvas.GetPiece(i)->MoveTo(before[static_cast<std::size_t>(i)]);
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

bool MatchPair(TPiece& a, TPiece& b, const PieceMatcher& matcher) {
    const std::optional<MatchProposal> shift = matcher.ProposeShift(a, b);
    if (!shift || !matcher.AcceptsShift(*shift)) return false;
    b.MoveBy(shift->offset);
    return true;
}

TPiece* AddPieceByMatching(TCanvas& canvas, HostPtr<TColorRaster> raster, const char* name,
                           const PieceMatcher& matcher) {
    if (canvas.CountPieces() == 0) return canvas.AddPiece(std::move(raster), name, IntPoint{});
    HostPtr<TPiece> piece(new TPiece(std::move(raster), name));
    if (!MatchToOthers(canvas, *piece, matcher)) {
        const TPiece* rightmost = canvas.GetPiece(0);
        for (const TPiece* p : canvas.Pieces())
            if (p->GetBounds().right > rightmost->GetBounds().right) rightmost = p;
        const IntRect bounds = rightmost->GetBounds();
        piece->MoveTo({bounds.right + kUnmatchedGap, bounds.top});
    }
    TPiece* placed = canvas.InsertNewPiece(std::move(piece));
    canvas.Render(kAllRect, true);
    return placed;
}

}  // namespace vl
