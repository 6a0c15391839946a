#include "model/CanvasState.h"

#include "model/TPiece.h"
#include "ui/UICanvas.h"

namespace vl {

CanvasState::CanvasState(const UICanvas& canvas)
    : placedCount_(canvas.CountPieces()),
      lightboxCount_(canvas.CountLightbox()),
      selectedIndex_(canvas.GetSelectedIndex()),
      mode_(canvas.GetMode()),
      viewScale_(canvas.GetViewScale()) {
    pieces_.reserve(static_cast<std::size_t>(placedCount_ + lightboxCount_));
    for (int32_t i = 0; i < placedCount_; ++i) pieces_.push_back(canvas.GetPiece(i)->GetState());
    for (int32_t i = 0; i < lightboxCount_; ++i) pieces_.push_back(canvas.LightboxPiece(i)->GetState());
}

bool CanvasState::NearlyEqual(const CanvasState& other, double tolerance) const {
    if (placedCount_ != other.placedCount_) return false;
    for (int32_t i = 0; i < placedCount_; ++i)
        if (Entry(i).name != other.Entry(i).name) return false;
    if (placedCount_ == 0) return true;
    const DoublePoint origin = Entry(0).corners[0];
    const DoublePoint otherOrigin = other.Entry(0).corners[0];
    for (int32_t i = 0; i < placedCount_; ++i) {
        for (int k = 0; k < 4; ++k) {
            const DoublePoint a = (Entry(i).corners[k] - origin) / viewScale_;
            const DoublePoint b = (other.Entry(i).corners[k] - otherOrigin) / other.viewScale_;
            if ((a - b).Length() > tolerance) return false;
        }
    }
    return true;
}

namespace {

// The pieces of both former lists, each given to one entry at most: two
// pieces of the same name both find their place.
class PiecePool {
public:
    PiecePool(const HostVector<TPiece*>& placed, const HostVector<TPiece*>& lightbox) {
        pieces_.reserve(placed.size() + lightbox.size());
        pieces_.insert(pieces_.end(), placed.begin(), placed.end());
        pieces_.insert(pieces_.end(), lightbox.begin(), lightbox.end());
        taken_.assign(pieces_.size(), false);
    }

    // The first untaken piece of that name, marked taken; null for none.
    TPiece* Take(const char* name) {
        for (std::size_t i = 0; i < pieces_.size(); ++i) {
            if (!taken_[i] && SameName(pieces_[i]->GetName(), name)) {
                taken_[i] = true;
                return pieces_[i];
            }
        }
        return nullptr;
    }
    // The first piece of that name, taken or not; null for a null name.
    TPiece* Find(const char* name) const {
        if (!name) return nullptr;
        for (TPiece* piece : pieces_)
            if (SameName(piece->GetName(), name)) return piece;
        return nullptr;
    }
    // The pieces no entry named, in their former order.
    void AppendUntaken(HostVector<TPiece*>& list) const {
        for (std::size_t i = 0; i < pieces_.size(); ++i)
            if (!taken_[i]) list.push_back(pieces_[i]);
    }

private:
    HostVector<TPiece*> pieces_;
    HostVector<bool> taken_;
};

}  // namespace

void UICanvas::ApplyState(const CanvasState& state) {
    const double zoom = GetViewScale();
    PiecePool pool(pieces_, lightbox_);
    const int32_t total = state.PlacedCount() + state.LightboxCount();

    // The new lists are built in full before any piece changes, so that the
    // canvas owns every piece exactly once whatever happens afterwards.
    HostVector<TPiece*> placed, lightbox;
    HostVector<const PieceState*> placedEntries, lightboxEntries;
    placed.reserve(pieces_.size() + lightbox_.size());
    lightbox.reserve(pieces_.size() + lightbox_.size());
    for (int32_t i = 0; i < total; ++i) {
        const PieceState& entry = state.Entry(i);
        TPiece* piece = pool.Take(entry.name);
        if (!piece) continue;
        const bool isPlaced = i < state.PlacedCount();
        (isPlaced ? placed : lightbox).push_back(piece);
        (isPlaced ? placedEntries : lightboxEntries).push_back(&entry);
    }
    // Pieces the snapshot does not know stay unplaced rather than lost.
    pool.AppendUntaken(lightbox);
    pieces_.swap(placed);
    lightbox_.swap(lightbox);

    for (std::size_t i = 0; i < placedEntries.size(); ++i)
        pieces_[i]->SetState(*placedEntries[i], pool.Find(placedEntries[i]->warpToName));
    for (std::size_t i = 0; i < lightboxEntries.size(); ++i)
        lightbox_[i]->SetState(*lightboxEntries[i], pool.Find(lightboxEntries[i]->warpToName));

    SetMode(state.Mode());
    selectedIndex_ = state.SelectedIndex() < CountPieces() ? state.SelectedIndex() : -1;
    viewScale_ = state.ViewScale();
    if (zoom != viewScale_) SetViewScale(zoom);
    RefreshStripAndNavigator();
}

}  // namespace vl
