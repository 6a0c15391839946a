#include "perspective/CanvasPerspective.h"

#include <algorithm>
#include <cstring>

#include "assembly/CanvasMatching.h"
#include "assembly/CanvasSnapping.h"
#include "assembly/PieceMatcher.h"
#include "base/CancelKey.h"
#include "base/StatusText.h"
#include "base/TException.h"
#include "base/TProgressIndicator.h"
#include "base/TStatusMessage.h"
#include "base/TWaitCursor.h"
#include "geometry/ComparableOverlap.h"
#include "geometry/TFullQuadMap.h"
#include "model/TCanvas.h"
#include "model/TPiece.h"
#include "perspective/PerspectiveTexts.h"
#include "perspective/PiecePerspective.h"
#include "perspective/PlacementBackup.h"

namespace vl {

namespace {

// The names in a note: separated by commas, at most this many bytes of them
// (an alert's text has room for some 2000), the rest left out.
constexpr std::size_t kNamedLength = 1000;
constexpr const char kNameSeparator[] = ", ";
constexpr const char kNamesCut[] = "...";
// Where the note's text takes the names.
constexpr const char kNamesPlace[] = "%s";

// Width × height of the intersection, or 0 when it is too thin to compare
// (rectangles apart meet in an empty one, 0 wide).
int64_t OverlapArea(const IntRect& a, const IntRect& b) {
    const IntRect common = a.Intersect(b);
    return IsComparableOverlap(common) ? common.Area() : 0;
}

bool AnyPieceWarped(const TCanvas& canvas) {
    for (int32_t i = 0; i < canvas.CountPieces(); ++i)
        if (canvas.GetPiece(i)->IsWarped()) return true;
    return false;
}

// The vanishing-point piece is the only self-linked piece and every other
// piece is in its tree or flat.
void FlattenOutsideTree(TCanvas& canvas, const TPiece& root) {
    for (int32_t i = 0; i < canvas.CountPieces(); ++i) {
        TPiece& piece = *canvas.GetPiece(i);
        if (&piece != &root && piece.IsVanishingPoint()) piece.SetWarpTo(nullptr);
    }
    for (int32_t i = 0; i < canvas.CountPieces(); ++i) {
        TPiece& piece = *canvas.GetPiece(i);
        if (!piece.IsInPerspective()) {
            piece.RebuildCorners();
            piece.SetWarpTo(nullptr);
        }
    }
}

// The status note that names the pieces, their names cut short past
// kNamedLength bytes.
HostString NotCorrectedNote(const HostVector<const TPiece*>& pieces) {
    HostString names;
    for (const TPiece* piece : pieces) {
        const char* name = piece->GetName() ? piece->GetName() : "";
        if (!names.empty()) names.append(kNameSeparator);
        if (names.size() + std::strlen(name) > kNamedLength) {
            names.append(kNamesCut);
            break;
        }
        names.append(name);
    }
    HostString note(Localize(kNotCorrectedText));
    const std::size_t at = note.find(kNamesPlace);
    if (at != HostString::npos) note.replace(at, std::strlen(kNamesPlace), names);
    return note;
}

// Where the flow could not better next's placement against reference (an
// overlap with nothing to align, a sky), the other pieces of the tree that
// the matcher accepted next against are tried in turn; the first that
// corrects it keeps it. Otherwise next stays as reference left it. (Asking
// the matcher for an accepted map refines it at full size once; the
// adjustment that follows the correction reads the same maps.)
bool WarpToMatchedNeighbour(TPiece& next, const TPiece& reference, const HostVector<TPiece*>& tree,
                            const FullSizePixels* photos, TStatusMessage& status,
                            const PieceMatcher& matcher) {
    const PieceState left = next.GetState();
    TPiece* const leftLink = next.GetWarpTo();
    for (TPiece* other : tree) {
        if (other == &reference || !matcher.Accepted(*other, next)) continue;
        if (WarpTo(next, other, photos, &status, &matcher)) return true;
    }
    next.SetState(left, leftLink);
    return false;
}

}  // namespace

int32_t DefaultVanishingPoint(const TCanvas& canvas) {
    if (canvas.CountPieces() < 2) return 0;
    const IntPoint centre = canvas.GetPiecesBounds().Center();
    int32_t best = 0, bestDistance = 0;
    for (int32_t i = 0; i < canvas.CountPieces(); ++i) {
        const int32_t distance = (canvas.GetPiece(i)->GetBounds().Center() - centre).Length();
        if (i == 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

CorrectionOutcome PerspectiveCorrectAll(TCanvas& canvas, int32_t vanishingIndex,
                                        const PieceMatcher* matcher) {
    TStatusMessage status(true);
    const TWaitCursor waitCursor;
    const int32_t count = canvas.CountPieces();
    CorrectionOutcome outcome;
    if (count < 2) return outcome;

    const PlacementBackup backup(canvas);
    // The pieces refined in vain, at their first placements in the tree or,
    // too distorted to draw there, flat outside it.
    HostVector<const TPiece*> notCorrected;
    notCorrected.reserve(static_cast<std::size_t>(count));
    try {
        canvas.ResetZoom();
        for (TPiece* piece : canvas.Pieces()) {
            piece->CaptureFlatRect();
            WarpTo(*piece, nullptr, nullptr, nullptr);
        }
        if (vanishingIndex == -1) vanishingIndex = DefaultVanishingPoint(canvas);
        TPiece* root = canvas.GetPiece(vanishingIndex);
        WarpTo(*root, root, nullptr, nullptr);

        // Greedy: the unlinked piece with the largest overlap with a piece
        // already placed goes next, refined against that piece.
        HostVector<TPiece*> order{root};
        order.reserve(static_cast<std::size_t>(count));
        const auto tried = [&](const TPiece* piece) {
            return std::find(notCorrected.begin(), notCorrected.end(), piece) != notCorrected.end();
        };
        for (int32_t placed = 1;; ++placed) {
            TPiece* reference = nullptr;
            TPiece* next = nullptr;
            int64_t largest = 0;
            for (TPiece* inTree : order) {
                for (TPiece* candidate : canvas.Pieces()) {
                    if (candidate->GetWarpTo() || tried(candidate)) continue;
                    const int64_t area = OverlapArea(inTree->GetFlatRect(), candidate->GetFlatRect());
                    if (area > largest) {
                        largest = area;
                        reference = inTree;
                        next = candidate;
                    }
                }
            }
            if (largest == 0) break;
            status.Show(kPerspCorrectText, static_cast<int>(placed + 1), static_cast<int>(count));
            try {
                const bool refined =
                    WarpTo(*next, reference, canvas.PhotoPixels(), &status, matcher) ||
                    (matcher && WarpToMatchedNeighbour(*next, *reference, order, canvas.PhotoPixels(), status,
                                                       *matcher));
                order.push_back(next);
                if (refined)
                    ++outcome.corrected;
                else
                    notCorrected.push_back(next);
            } catch (const TImageMappingException&) {
                next->SetWarpTo(nullptr);
                notCorrected.push_back(next);
            }
        }
        canvas.RestoreZoom();
    } catch (...) {
        // A cancel or a failure puts every piece back where it was.
        backup.Restore();
        canvas.StoreViewScale(backup.ViewScale());
        throw;
    }
    outcome.notCorrected = static_cast<int32_t>(notCorrected.size());
    canvas.CenterPieces();
    status.Show(kBlendResultText);
    canvas.Render(kAllRect, true);
    if (!notCorrected.empty()) {
        HostString note = NotCorrectedNote(notCorrected);
        HostString alert(Localize(kNoConvergeText));
        alert.append("\n").append(note);
        canvas.SetStatusNote(std::move(note));
        ShowMessage(alert.c_str());
    }
    return outcome;
}

IntRect PlaceInPerspective(TPiece& neighbour, TPiece& piece, const PieceMatcher* matcher) {
    IntRect area = piece.GetBounds();
    if (neighbour.IsWarped() && !piece.IsWarped()) {
        TFullQuadMap map;
        neighbour.GetPieceMap(map);
        piece.SetCorners(map.MapRectFromSource(piece.GetImageRect()));
        if (matcher) MatchPair(neighbour, piece, *matcher);
        area = area.Union(neighbour.GetBounds()).Union(piece.GetBounds());
    }
    return area;
}

IntRect RefineInPerspective(const TCanvas& canvas, TPiece& neighbour, TPiece& piece) {
    if (!neighbour.GetBounds().Intersects(piece.GetBounds())) return IntRect{};
    TStatusMessage status(true);
    if (RefineAgainst(neighbour, piece, canvas.GetAuxFlag(), &status, canvas.PhotoPixels()) ==
        Refinement::kFailed)
        throw TNumericalException(kNoConvergeReason);
    piece.SetWarpTo(&neighbour);
    return piece.GetBounds().Union(neighbour.GetBounds());
}

void AttachSelectedInPerspective(TCanvas& canvas, const PieceMatcher& matcher, bool redraw, bool refine,
                                 const std::function<bool()>& keepFirstPlacement) {
    if (canvas.CountPieces() < 2) return;
    TPiece* piece = canvas.GetSelectedPiece();
    if (!piece || piece->IsVanishingPoint()) return;
    IntRect overlap;
    TPiece* neighbour = BestNeighbour(canvas, overlap);
    // Linking to a piece whose own chain passes through this one would
    // close a circle.
    if (!neighbour || !neighbour->IsInPerspective() || neighbour->ChainContains(piece)) return;

    const TWaitCursor waitCursor;
    const PieceState before = piece->GetState();
    TPiece* const linkBefore = piece->GetWarpTo();
    // A piece the refinement could not place goes back to where it was
    // dropped, and to flat when that left it warped outside the tree.
    const auto putBack = [&] {
        piece->SetState(before, linkBefore);
        if (piece->IsWarped() && !piece->IsInPerspective()) piece->RebuildCorners();
    };
    IntRect area;
    try {
        area = PlaceInPerspective(*neighbour, *piece, refine ? &matcher : nullptr);
        if (refine) {
            area = area.Union(RefineInPerspective(canvas, *neighbour, *piece));
            piece->SetWarpTo(neighbour);
        }
    } catch (const TImageMappingException&) {
        area = canvas.GetViewRect();
        ShowMessage(kBadPerspText);
    } catch (const TNumericalException&) {
        if (keepFirstPlacement())
            piece->SetWarpTo(neighbour);  // keeps the first placement
        else
            putBack();
        canvas.SetStatusNote(NotCorrectedNote(HostVector<const TPiece*>{piece}));
        area = canvas.GetViewRect();
    } catch (const TCancelException&) {
        // The drop ends quietly: the piece back as it was dropped, and the
        // Escape press that cancelled it does not also close the dialog.
        putBack();
        FlushCancelKey();
        area = canvas.GetViewRect();
    }
    if (redraw) canvas.Render(area, true);
}

void MoveSelectedInPerspective(TCanvas& canvas, IntPoint point) {
    if (canvas.CountPieces() < 2) return;
    TPiece* piece = canvas.GetSelectedPiece();
    if (!piece || piece->IsVanishingPoint()) return;
    IntRect overlap;
    if (TPiece* neighbour = BestNeighbour(canvas, overlap)) {
        try {
            MoveInPerspective(*piece, *neighbour, point);
        } catch (const TImageMappingException&) {
            ShowMessage(kBadPerspText);
        }
    } else if (piece->IsWarped()) {
        piece->RebuildCorners();
    }
}

namespace {

// Makes piece, in the tree, the vanishing point without a new correction:
// the composition is redrawn in the frame where piece is flat (the map from
// its flat footprint to its corners, taken backwards) and the path to the old
// vanishing point turns round.
void ReframeAround(TCanvas& canvas, TPiece& piece) {
    const DoubleQuad corners = piece.GetCorners();
    TPiece* next = piece.GetWarpTo();
    piece.RebuildCorners();
    TFullQuadMap oldPerspective = piece.GetRotation() == 0 ? TFullQuadMap(piece.GetBounds(), corners)
                                                           : TFullQuadMap(piece.GetCorners(), corners);
    bool failed = false;
    {
        TProgressIndicator progress(kShiftPerspText, canvas.CountPieces() - 1);
        for (TPiece* other : canvas.Pieces()) {
            if (other == &piece) continue;
            if (other->GetWarpTo()) {
                try {
                    other->ApplyMapToCorners(oldPerspective);
                } catch (const TImageMappingException&) {
                    other->SetWarpTo(nullptr);
                    failed = true;
                }
            }
            progress.Step();
        }
    }
    // The path from this piece to the old vanishing point turns round.
    piece.SetWarpTo(&piece);
    TPiece* previous = &piece;
    for (TPiece* current = next; current;) {
        TPiece* following = current->GetWarpTo();
        current->SetWarpTo(previous);
        if (following == current) break;
        previous = current;
        current = following;
    }
    // A path cut by a failed piece leaves the old vanishing point
    // self-linked: it and what hangs from it leave the tree.
    FlattenOutsideTree(canvas, piece);
    if (failed) ShowMessage(kBadPersp1Text);
    canvas.Render(kAllRect, true);
}

// Every linked piece rebuilt flat and unlinked.
void FlattenLinked(TCanvas& canvas) {
    for (TPiece* other : canvas.Pieces()) {
        if (!other->GetWarpTo()) continue;
        other->RebuildCorners();
        other->SetWarpTo(nullptr);
    }
}

// The selected piece becomes the only self-linked piece.
void MakeOnlyVanishingPoint(TCanvas& canvas, TPiece& piece) {
    for (TPiece* other : canvas.Pieces())
        if (other->IsVanishingPoint()) other->SetWarpTo(nullptr);
    piece.SetWarpTo(&piece);
}

// The vanishing point moves to the piece at index, by the state of the
// composition; false when the click changes nothing.
bool MoveVanishingPoint(TCanvas& canvas, int32_t index, const PieceMatcher* matcher) {
    TPiece& piece = *canvas.GetPiece(index);
    const bool anyWarped = AnyPieceWarped(canvas);
    const bool perspective = canvas.GetMode() == TCanvas::kModePerspective;

    if (piece.IsVanishingPoint()) {
        if (anyWarped) return false;
    } else if (anyWarped && piece.IsInPerspective()) {
        ReframeAround(canvas, piece);
    } else if (anyWarped) {
        FlattenLinked(canvas);
        if (perspective)
            PerspectiveCorrectAll(canvas, index, matcher);
        else
            piece.SetWarpTo(&piece);
    }
    if (!anyWarped) {
        if (perspective)
            PerspectiveCorrectAll(canvas, index, matcher);
        else
            MakeOnlyVanishingPoint(canvas, piece);
    }
    return true;
}

}  // namespace

void ChangeVanishingPoint(TCanvas& canvas, const PieceMatcher* matcher) {
    const int32_t selected = canvas.GetSelectedIndex();
    if (selected < 0) return;
    const PlacementBackup backup(canvas);
    try {
        if (!MoveVanishingPoint(canvas, selected, matcher)) return;
    } catch (const TCancelException&) {
        // Cancelled while the others were redrawn or corrected: the
        // composition goes back as it was and the click ends quietly.
        backup.Restore();
        canvas.StoreViewScale(backup.ViewScale());
        FlushCancelKey();
        canvas.Render(kAllRect, true);
    } catch (...) {
        backup.Restore();
        canvas.StoreViewScale(backup.ViewScale());
        throw;
    }
    canvas.PiecesChanged();
}

void LeavePerspective(TCanvas& canvas) {
    const int32_t root = canvas.IndexOfVanishingPoint();
    struct Meeting {
        DoublePoint inLink, inOwn;
        TPiece* link = nullptr;
    };
    HostVector<Meeting> meetings(canvas.Pieces().size());
    for (std::size_t i = 0; i < canvas.Pieces().size(); ++i) {
        TPiece& piece = *canvas.Pieces()[i];
        if (static_cast<int32_t>(i) == root || piece.IsVanishingPoint() || !piece.IsInPerspective()) continue;
        piece.OverlapCentres(meetings[i].inLink, meetings[i].inOwn);
        meetings[i].link = piece.GetWarpTo();
    }

    if (root >= 0) {
        // Breadth first from the vanishing point: each piece is flattened
        // after its link and moved so that the centre of their overlap meets.
        HostVector<TPiece*> queue{canvas.GetPiece(root)};
        canvas.GetPiece(root)->RebuildCorners();
        for (std::size_t head = 0; head < queue.size(); ++head) {
            TPiece* link = queue[head];
            for (std::size_t i = 0; i < canvas.Pieces().size(); ++i) {
                TPiece& piece = *canvas.Pieces()[i];
                if (meetings[i].link != link) continue;
                piece.RebuildCorners();
                const DoublePoint there = link->MapFromSource(meetings[i].inLink);
                const DoublePoint here = piece.MapFromSource(meetings[i].inOwn);
                piece.MoveBy((there - here).Rounded());
                queue.push_back(&piece);
            }
        }
    }
    // Without a vanishing point (or with pieces cut off from it) nothing is
    // left distorted in normal mode.
    for (TPiece* piece : canvas.Pieces()) {
        if (piece->IsWarped()) piece->RebuildCorners();
        if (!piece->IsVanishingPoint()) piece->SetWarpTo(nullptr);
    }
    canvas.CenterPieces();
    canvas.Render(kAllRect, true);
}

}  // namespace vl
