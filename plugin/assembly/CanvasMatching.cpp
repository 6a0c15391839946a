#include "assembly/CanvasMatching.h"

#include <algorithm>

#include "assembly/PieceMaps.h"
#include "assembly/PieceMatcher.h"
#include "assembly/PlacementCheck.h"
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
// A placed piece linked to one already matched is passed over when its
// bounds meet the new piece's bounds there by less than this share of the
// smaller of the two: bounds hold at least the true overlap, and the check
// refuses anything below its own share.
constexpr double kMeetingShareMin = kCheckOverlapShareMin / 2;

struct Match {
    TPiece* piece;
    int32_t index;
    MatchProposal proposal;
};

// Whether other, linked to a piece already matched, cannot overlap piece
// where that match puts it.
bool CannotMeet(TPiece& other, const TPiece& piece, const HostVector<Match>& matches) {
    for (const Match& match : matches) {
        if (!other.IsConnectedTo(*match.piece, 0)) continue;
        const IntRect placed =
            PixelsReached(CornersThrough(*match.piece, piece, match.proposal.mapping), kAllRect);
        const IntRect bounds = other.GetBounds();
        const double smaller = static_cast<double>(std::min(placed.Area(), bounds.Area()));
        return static_cast<double>(placed.Intersect(bounds).Area()) < kMeetingShareMin * smaller;
    }
    return false;
}

// Ranks the reasons a piece was not matched: a placement that did not pass
// the check says more than a failed library, which says more than a picture
// too small, which says more than nothing found.
int32_t Weight(PlacementFailure failure) {
    switch (failure) {
        case PlacementFailure::kRefusedByCheck:
            return 4;
        case PlacementFailure::kLibraryFailure:
            return 3;
        case PlacementFailure::kTooSmall:
            return 2;
        default:
            return 1;
    }
}

// The link record: piece's place relative to the matched piece's, to whole
// canvas pixels.
TAdjacentEntry EntryOf(const Match& match, const TPiece& piece) {
    const DoubleQuad placed = CornersThrough(*match.piece, piece, match.proposal.mapping);
    return {match.piece, (placed[0] - match.piece->GetCorner(0)).Rounded(), match.proposal.confidence};
}

// Where a match puts piece, as one point.
DoublePoint PredictedCentre(const Match& match, const TPiece& piece) {
    return CornersThrough(*match.piece, piece, match.proposal.mapping).Centroid();
}

struct PieceMove {
    TPiece* piece;
    DoublePoint delta;
};

// Brings the matched pieces into agreement about where piece belongs and
// links them to it. Earlier matches win: each matched piece not yet
// connected to an earlier one moves with its clump so that both predict the
// same place. Every piece moved goes to moves; corners move exactly, the
// working rasters by whole pixels (Translate).
void ReconcileMatches(TPiece& piece, const HostVector<Match>& matches, HostVector<PieceMove>& moves) {
    for (std::size_t i = 0; i < matches.size(); ++i) {
        TPiece& qi = *matches[i].piece;
        for (std::size_t j = i + 1; j < matches.size(); ++j) {
            TPiece& qj = *matches[j].piece;
            if (qi.IsConnectedTo(qj, 0)) continue;
            const TAdjacentEntry entry = EntryOf(matches[j], piece);
            const DoublePoint delta = PredictedCentre(matches[i], piece) - PredictedCentre(matches[j], piece);
            for (TPiece* member : qj.Clump()) {
                moves.push_back({member, delta});
                member->Translate(delta);
            }
            qj.Connect(piece, entry);
        }
        if (!qi.IsConnectedTo(piece, 0)) qi.Connect(piece, EntryOf(matches[i], piece));
    }
}

bool MovesByAFraction(const PieceMove& move) {
    return !(DoublePoint(move.delta.Rounded()) == move.delta);
}

// Rebuilds the working rasters of the pieces moved by a fraction of a pixel,
// so that they show where their corners now lie.
void ShowMoves(const HostVector<PieceMove>& moves) {
    for (const PieceMove& move : moves)
        if (MovesByAFraction(move)) move.piece->MoveExactly({});
}

// Takes back what ReconcileMatches and ShowMoves did, while an exception is
// on its way: the links and the corners exactly; the pieces moved by a
// fraction are shown again where they lie, as far as memory allows.
void UndoReconcile(TPiece& piece, const HostVector<Match>& matches, const HostVector<PieceMove>& moves) {
    for (const Match& match : matches) match.piece->RemoveEdge(piece);
    piece.Neighbours().Clear();
    for (auto move = moves.rbegin(); move != moves.rend(); ++move) move->piece->Translate(-move->delta);
    try {
        ShowMoves(moves);
    } catch (const THostError&) {
        // The failure under way is reported; these pieces show a fraction off.
    }
}

// The turn and scale fields of piece placed through match: its reference's
// turned and scaled by the match (whose angle turns from x towards y, where
// a piece's rotation turns the other way).
void PlaceThrough(TPiece& piece, const Match& match) {
    const TPiece& reference = *match.piece;
    const Similarity& similarity = match.proposal.similarity;
    piece.SetPlacement(CornersThrough(reference, piece, match.proposal.mapping),
                       reference.GetRotation() - similarity.Angle(),
                       reference.GetScale() * similarity.Scale());
}

}  // namespace

MatchOutcome MatchToOthers(TCanvas& canvas, TPiece& piece, const PieceMatcher& matcher,
                           TProgressIndicator* progress) {
    const int32_t count = canvas.CountPieces();
    HostPtr<TProgressIndicator> ownProgress;
    if (!progress) {
        ownProgress.reset(new TProgressIndicator(kMatchOthersKey, count));
        progress = ownProgress.get();
    }

    // A cancel can only come from this loop, before anything moved. The
    // piece placed last is the likeliest neighbour of the next one.
    MatchOutcome outcome;
    HostVector<Match> matches;
    matches.reserve(static_cast<std::size_t>(count));
    for (int32_t i = count - 1; i >= 0; --i) {
        progress->Step();
        TPiece& other = *canvas.GetPiece(i);
        if (CannotMeet(other, piece, matches)) continue;
        const MatchProposal proposal = matcher.Propose(other, piece, PlaneModel::kSimilarity);
        if (matcher.AcceptsNeighbour(proposal)) {
            matches.push_back({&other, i, proposal});
        } else if (Weight(proposal.failure) > Weight(outcome.failure)) {
            outcome.failure = proposal.failure;
        }
    }
    if (matches.empty()) return outcome;
    std::sort(matches.begin(), matches.end(),
              [](const Match& a, const Match& b) { return a.index < b.index; });
    std::size_t best = 0;
    for (std::size_t i = 1; i < matches.size(); ++i)
        if (matches[i].proposal.confidence > matches[best].proposal.confidence) best = i;

    // A failure while the clumps are brought together, the composition
    // redrawn or the piece placed (an allocation) leaves the composition as
    // it was and the piece unlinked.
    HostVector<PieceMove> moves;
    moves.reserve(matches.size() * static_cast<std::size_t>(count));
    IntPoint centring;
    try {
        ReconcileMatches(piece, matches, moves);
        if (!moves.empty()) {
            centring = canvas.CenterPieces();
            ShowMoves(moves);
            canvas.RedrawRect(canvas.GetViewRect());
        }
        // Placed after the centring, so that the piece follows its neighbours.
        PlaceThrough(piece, matches[best]);
    } catch (...) {
        canvas.MovePieces(-centring);
        UndoReconcile(piece, matches, moves);
        throw;
    }
    outcome.placed = true;
    outcome.neighbour = matches[best].piece;
    outcome.confidence = matches[best].proposal.confidence;
    outcome.stage = matches[best].proposal.stage;
    outcome.links = static_cast<int32_t>(matches.size());
    outcome.failure = PlacementFailure::kNone;
    return outcome;
}

bool MatchPair(TPiece& a, TPiece& b, const PieceMatcher& matcher) {
    const std::optional<MatchProposal> shift = matcher.ProposeShift(a, b);
    if (!shift || !matcher.AcceptsShift(*shift)) return false;
    b.SetCorners(CornersThrough(a, b, shift->mapping));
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
