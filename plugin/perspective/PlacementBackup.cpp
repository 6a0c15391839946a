#include "perspective/PlacementBackup.h"

#include "model/TCanvas.h"
#include "model/TPiece.h"

namespace vl {

PlacementBackup::PlacementBackup(const TCanvas& canvas) : viewScale_(canvas.GetViewScale()) {
    entries_.reserve(static_cast<std::size_t>(canvas.CountPieces()));
    for (int32_t i = 0; i < canvas.CountPieces(); ++i) {
        TPiece* piece = canvas.GetPiece(i);
        entries_.push_back({piece, piece->GetState(), piece->GetWarpTo()});
    }
}

void PlacementBackup::Restore() const noexcept {
    for (const Entry& entry : entries_) {
        try {
            entry.piece->SetState(entry.state, entry.warpTo);
        } catch (...) {
            // The captured state was drawable once; when it no longer can be
            // (no memory), a flat, unlinked piece keeps the rest consistent.
            try {
                entry.piece->Reset();
            } catch (...) {
            }
        }
    }
}

}  // namespace vl
