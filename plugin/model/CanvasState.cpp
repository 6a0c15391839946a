/*
 * Flattens a canvas's arrangement into one list of piece states and compares two such snapshots by
 * their placed pieces alone, ignoring lightbox entries, selection and mode.
 */
#include "model/CanvasState.h"

#include "model/TCanvas.h"
#include "model/TPiece.h"

namespace vl {

CanvasState::CanvasState(const TCanvas& canvas)
    : placedCount_(canvas.CountPieces()),
      lightboxCount_(canvas.CountLightbox()),
      selectedIndex_(canvas.GetSelectedIndex()),
      mode_(canvas.GetMode()),
      viewScale_(canvas.GetViewScale()) {
    pieces_.reserve(static_cast<std::size_t>(placedCount_ + lightboxCount_));
    // Placed states go in first, so indices below placedCount_ reach placed pieces only;
    // NearlyEqual relies on this.
    for (int32_t i = 0; i < placedCount_; ++i) pieces_.push_back(canvas.GetPiece(i)->GetState());
    for (int32_t i = 0; i < lightboxCount_; ++i) pieces_.push_back(canvas.LightboxPiece(i)->GetState());
}

bool CanvasState::NearlyEqual(const CanvasState& other, double tolerance) const {
    if (placedCount_ != other.placedCount_) return false;
    for (int32_t i = 0; i < placedCount_; ++i)
        if (Entry(i).name != other.Entry(i).name) return false;
    // With nothing placed, Entry(0) would be a lightbox piece or lie past the end.
    if (placedCount_ == 0) return true;
    const DoublePoint origin = Entry(0).corners[0];
    const DoublePoint otherOrigin = other.Entry(0).corners[0];
    for (int32_t i = 0; i < placedCount_; ++i) {
        for (int k = 0; k < 4; ++k) {
            // An offset of 200 at view scale 2 equals one of 100 at scale 1.
            const DoublePoint a = (Entry(i).corners[k] - origin) / viewScale_;
            const DoublePoint b = (other.Entry(i).corners[k] - otherOrigin) / other.viewScale_;
            if ((a - b).Length() > tolerance) return false;
        }
    }
    return true;
}

}  // namespace vl
