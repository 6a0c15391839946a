// The pieces of one canvas in two lists: the placed pieces in drawing order,
// and the lightbox list of the pieces that are not placed (for the work
// area, the pieces shown in the strip). The lists own every piece they hold,
// and a piece is in one list at a time. A move between the lists reserves
// the room it needs before it changes anything: it either happens whole or
// throws with both lists as they were, so no failure can leave a piece in
// neither list or in both.
#pragma once

#include <cstddef>

#include "base/HostMemory.h"

namespace vl {

class TPiece;

class PieceLists {
public:
    PieceLists() = default;
    // Destroys every piece of both lists.
    ~PieceLists();
    PieceLists(const PieceLists&) = delete;
    PieceLists& operator=(const PieceLists&) = delete;

    const HostVector<TPiece*>& Placed() const { return placed_; }
    const HostVector<TPiece*>& Lightbox() const { return lightbox_; }
    // Index of piece in the placed list, or -1.
    std::ptrdiff_t PlacedIndex(const TPiece& piece) const;
    bool IsPlaced(const TPiece& piece) const { return PlacedIndex(piece) >= 0; }
    bool InLightbox(const TPiece& piece) const;

    // Appends a new piece to the placed list or to the lightbox list. The
    // lists own it from the call on: when the list cannot grow the piece is
    // destroyed and the failure rethrown.
    TPiece& AddPlaced(HostPtr<TPiece> piece);
    TPiece& AddToLightbox(HostPtr<TPiece> piece);

    // The lightbox piece goes to the end of the placed list, and the placed
    // piece at index to the end of the lightbox list.
    void MoveToPlaced(TPiece& piece);
    void MoveToLightbox(std::size_t placedIndex);

    // The placed piece at index leaves the lists; the caller owns it.
    HostPtr<TPiece> TakePlaced(std::size_t index) noexcept;
    // Moves the placed piece at from to position to, the others closing up.
    void ReorderPlaced(std::size_t from, std::size_t to) noexcept;
    // Moves the lightbox piece to the end of the lightbox list.
    void MoveToLightboxEnd(TPiece& piece) noexcept;

    // Takes over a new arrangement of the same pieces: placed and lightbox
    // together hold exactly the pieces of both lists. The former lists are
    // handed back in them.
    void Rearrange(HostVector<TPiece*>& placed, HostVector<TPiece*>& lightbox) noexcept;

private:
    HostVector<TPiece*> placed_;
    HostVector<TPiece*> lightbox_;
};

}  // namespace vl
