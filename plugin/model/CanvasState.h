// A snapshot of a composition's arrangement: where every placed piece and
// every lightbox piece lies and how it is transformed, plus the selection,
// mode and view scale. A snapshot names pieces by their own name texts and
// holds no pixels; it is valid while the pieces it names exist.
#pragma once

#include <cstdint>

#include "base/HostMemory.h"
#include "model/PieceState.h"

namespace vl {

class TCanvas;

class CanvasState : public THostObject {
public:
    CanvasState() = default;
    // Captures canvas: placed pieces in list order, then lightbox pieces.
    explicit CanvasState(const TCanvas& canvas);
    CanvasState(const CanvasState&) = default;
    CanvasState& operator=(const CanvasState&) = default;
    virtual ~CanvasState() = default;

    // Whether the placed pieces are the same (by name pointer, in order)
    // and every corner of other lies within tolerance of this one's, both
    // taken relative to the first placed corner and divided by the view
    // scale: position and zoom of the composition do not count.
    bool NearlyEqual(const CanvasState& other, double tolerance) const;

    int32_t PlacedCount() const { return placedCount_; }
    int32_t LightboxCount() const { return lightboxCount_; }
    // Placed entries first, then lightbox entries.
    const PieceState& Entry(int32_t index) const { return pieces_[static_cast<std::size_t>(index)]; }
    int32_t SelectedIndex() const { return selectedIndex_; }
    int32_t Mode() const { return mode_; }
    double ViewScale() const { return viewScale_; }

private:
    int32_t placedCount_ = 0;
    int32_t lightboxCount_ = 0;
    HostVector<PieceState> pieces_;
    int32_t selectedIndex_ = -1;
    int32_t mode_ = 0;
    double viewScale_ = 1.0;
};

// An ordered, growable list of snapshots (grows as a vector: doubling).
class CanvasStateList {
public:
    int32_t Count() const { return static_cast<int32_t>(states_.size()); }
    const CanvasState& At(int32_t index) const { return states_[static_cast<std::size_t>(index)]; }
    CanvasState& At(int32_t index) { return states_[static_cast<std::size_t>(index)]; }
    // Appends a copy of state.
    void Push(const CanvasState& state) { states_.push_back(state); }
    // Drops the entries from count on, or adds empty ones up to it.
    void Resize(int32_t count) { states_.resize(static_cast<std::size_t>(count)); }

private:
    HostVector<CanvasState> states_;
};

}  // namespace vl
