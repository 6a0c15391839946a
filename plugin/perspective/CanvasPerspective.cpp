// The canvas's side of perspective placement. In perspective mode the pieces
// form a tree of warp-to links rooted at the self-linked vanishing-point
// piece: each linked piece continues its link's projective plane, refined by
// the perspective flow. Every operation here leaves that tree intact and
// every piece either in it or flat.
#include "base/CancelKey.h"
#include "base/StatusText.h"
#include "base/TException.h"
#include "base/TProgressIndicator.h"
#include "base/TStatusMessage.h"
#include "base/TWaitCursor.h"
#include "geometry/TFullQuadMap.h"
#include "model/TCanvas.h"
#include "model/TPiece.h"
#include "perspective/PerspectiveRefinement.h"
#include "perspective/PlacementBackup.h"

namespace vl {

namespace {

// Overlaps with a side this short or shorter do not count.
constexpr int32_t kMaxIgnoredOverlapSide = 5;

// Width × height of the intersection, or 0 when either side is 5 or less
// (rectangles apart meet in an empty one, 0 wide).
int64_t OverlapArea(const IntRect& a, const IntRect& b) {
    const IntRect common = a.Intersect(b);
    if (common.Width() <= kMaxIgnoredOverlapSide || common.Height() <= kMaxIgnoredOverlapSide) return 0;
    return common.Area();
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

}  // namespace

int32_t TCanvas::DefaultVanishingPoint() const {
    if (CountPieces() < 2) return 0;
    const IntPoint centre = GetPiecesBounds().Center();
    int32_t best = 0, bestDistance = 0;
    for (int32_t i = 0; i < CountPieces(); ++i) {
        const int32_t distance = (GetPiece(i)->GetBounds().Center() - centre).Length();
        if (i == 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void TCanvas::PerspectiveCorrectAll(int32_t vanishingIndex) {
    TStatusMessage status(true);
    const TWaitCursor waitCursor;
    const int32_t count = CountPieces();
    if (count < 2) return;

    const PlacementBackup backup(*this);
    bool converged = true;
    try {
        ResetZoom();
        for (TPiece* piece : pieces_) {
            piece->CaptureFlatRect();
            piece->WarpTo(nullptr);
        }
        if (vanishingIndex == -1) vanishingIndex = DefaultVanishingPoint();
        TPiece* root = GetPiece(vanishingIndex);
        root->WarpTo(root);

        // Greedy: the unlinked piece with the largest overlap with a piece
        // already placed goes next, refined against that piece.
        HostVector<TPiece*> order{root};
        order.reserve(static_cast<std::size_t>(count));
        while (converged) {
            TPiece* reference = nullptr;
            TPiece* next = nullptr;
            int64_t largest = 0;
            for (TPiece* placed : order) {
                for (TPiece* candidate : pieces_) {
                    if (candidate->GetWarpTo()) continue;
                    const int64_t area = OverlapArea(placed->GetFlatRect(), candidate->GetFlatRect());
                    if (area > largest) {
                        largest = area;
                        reference = placed;
                        next = candidate;
                    }
                }
            }
            if (largest == 0) break;
            order.push_back(next);
            try {
                status.Show(kPerspCorrectText, static_cast<int>(order.size()), static_cast<int>(count));
                converged = next->WarpTo(reference);
            } catch (const TImageMappingException&) {
                next->SetWarpTo(nullptr);
                converged = false;
            }
        }
        RestoreZoom();
    } catch (...) {
        // A cancel or a failure puts every piece back where it was.
        backup.Restore();
        viewScale_ = backup.ViewScale();
        throw;
    }
    CenterPieces();
    status.Show(kBlendResultText);
    Render(kAllRect, true);
    if (!converged) ShowMessage(kNoConvergeText);
}

IntRect TCanvas::PlaceInPerspective(TPiece& neighbour, TPiece& piece, bool match) {
    IntRect area = piece.GetBounds();
    if (neighbour.IsWarped() && !piece.IsWarped()) {
        TFullQuadMap map;
        neighbour.GetPieceMap(map);
        piece.SetCorners(map.MapRectFromSource(piece.GetImageRect()));
        if (match) MatchPair(neighbour, piece);
        area = area.Union(neighbour.GetBounds()).Union(piece.GetBounds());
    }
    return area;
}

IntRect TCanvas::RefineInPerspective(TPiece& neighbour, TPiece& piece) {
    if (!neighbour.GetBounds().Intersects(piece.GetBounds())) return IntRect{};
    TStatusMessage status(true);
    if (!RefineAgainst(neighbour, piece, GetAuxFlag(), &status)) throw TNumericalException(kNoConvergeReason);
    piece.SetWarpTo(&neighbour);
    return piece.GetBounds().Union(neighbour.GetBounds());
}

void TCanvas::AttachSelectedInPerspective(bool redraw, bool refine) {
    if (CountPieces() < 2) return;
    TPiece* piece = GetSelectedPiece();
    if (!piece || piece->IsVanishingPoint()) return;
    IntRect overlap;
    TPiece* neighbour = BestNeighbour(overlap);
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
        area = PlaceInPerspective(*neighbour, *piece, refine);
        if (refine) {
            area = area.Union(RefineInPerspective(*neighbour, *piece));
            piece->SetWarpTo(neighbour);
        }
    } catch (const TImageMappingException&) {
        area = GetViewRect();
        ShowMessage(kBadPerspText);
    } catch (const TNumericalException&) {
        if (IsControlDown())
            piece->SetWarpTo(neighbour);  // keeps the first placement
        else
            putBack();
        area = GetViewRect();
    } catch (const TCancelException&) {
        // The drop ends quietly: the piece back as it was dropped, and the
        // Escape press that cancelled it does not also close the dialog.
        putBack();
        FlushCancelKey();
        area = GetViewRect();
    }
    if (redraw) Render(area, true);
}

void TCanvas::MoveSelectedInPerspective(IntPoint point) {
    if (CountPieces() < 2) return;
    TPiece* piece = GetSelectedPiece();
    if (!piece || piece->IsVanishingPoint()) return;
    IntRect overlap;
    if (TPiece* neighbour = BestNeighbour(overlap)) {
        try {
            piece->MoveInPerspective(*neighbour, point);
        } catch (const TImageMappingException&) {
            ShowMessage(kBadPerspText);
        }
    } else if (piece->IsWarped()) {
        piece->RebuildCorners();
    }
}

void TCanvas::ChangeVanishingPoint() {
    const int32_t selected = GetSelectedIndex();
    if (selected < 0) return;
    const PlacementBackup backup(*this);
    // Returns false when the click changes nothing.
    const auto change = [&] {
        TPiece& piece = *GetPiece(selected);
        const bool anyWarped = AnyPieceWarped(*this);
        const bool perspective = GetMode() == kModePerspective;

        if (piece.IsVanishingPoint()) {
            if (anyWarped) return false;
        } else if (anyWarped && piece.IsInPerspective()) {
            // Redraw the composition in the frame where this piece is flat: the
            // map from its flat footprint to its corners, taken backwards.
            const DoubleQuad corners = piece.GetCorners();
            TPiece* next = piece.GetWarpTo();
            piece.RebuildCorners();
            TFullQuadMap oldPerspective = piece.GetRotation() == 0
                                              ? TFullQuadMap(piece.GetBounds(), corners)
                                              : TFullQuadMap(piece.GetCorners(), corners);
            bool failed = false;
            {
                TProgressIndicator progress(kShiftPerspText, CountPieces() - 1);
                for (TPiece* other : pieces_) {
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
            FlattenOutsideTree(*this, piece);
            if (failed) ShowMessage(kBadPersp1Text);
            Render(kAllRect, true);
        } else if (anyWarped) {
            for (TPiece* other : pieces_) {
                if (!other->GetWarpTo()) continue;
                other->RebuildCorners();
                other->SetWarpTo(nullptr);
            }
            if (perspective)
                PerspectiveCorrectAll(selected);
            else
                piece.SetWarpTo(&piece);
        }
        if (!anyWarped) {
            if (perspective) {
                PerspectiveCorrectAll(selected);
            } else {
                for (TPiece* other : pieces_)
                    if (other->IsVanishingPoint()) other->SetWarpTo(nullptr);
                piece.SetWarpTo(&piece);
            }
        }
        return true;
    };
    try {
        if (!change()) return;
    } catch (const TCancelException&) {
        // Cancelled while the others were redrawn or corrected: the
        // composition goes back as it was and the click ends quietly.
        backup.Restore();
        viewScale_ = backup.ViewScale();
        FlushCancelKey();
        Render(kAllRect, true);
    } catch (...) {
        backup.Restore();
        viewScale_ = backup.ViewScale();
        throw;
    }
    PiecesChanged();
}

void TCanvas::LeavePerspective() {
    const int32_t root = IndexOfVanishingPoint();
    struct Meeting {
        DoublePoint inLink, inOwn;
        TPiece* link = nullptr;
    };
    HostVector<Meeting> meetings(pieces_.size());
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        TPiece& piece = *pieces_[i];
        if (static_cast<int32_t>(i) == root || piece.IsVanishingPoint() || !piece.IsInPerspective()) continue;
        piece.OverlapCentres(meetings[i].inLink, meetings[i].inOwn);
        meetings[i].link = piece.GetWarpTo();
    }

    if (root >= 0) {
        // Breadth first from the vanishing point: each piece is flattened
        // after its link and moved so that the centre of their overlap meets.
        HostVector<TPiece*> queue{GetPiece(root)};
        GetPiece(root)->RebuildCorners();
        for (std::size_t head = 0; head < queue.size(); ++head) {
            TPiece* link = queue[head];
            for (std::size_t i = 0; i < pieces_.size(); ++i) {
                TPiece& piece = *pieces_[i];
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
    for (TPiece* piece : pieces_) {
        if (piece->IsWarped()) piece->RebuildCorners();
        if (!piece->IsVanishingPoint()) piece->SetWarpTo(nullptr);
    }
    CenterPieces();
    Render(kAllRect, true);
}

}  // namespace vl
