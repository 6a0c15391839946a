/*
 * Keeps a canvas's pieces in two vectors of owning raw pointers and moves them between the two.
 * Smart pointers appear only at the border, where a piece enters or leaves. Operations that may
 * allocate reserve their room before changing either list; the others merely erase, rotate or swap
 * pointers, which cannot throw.
 */
#include "model/PieceLists.h"

#include <algorithm>

#include "model/TPiece.h"

namespace vl {

namespace {

// Appends a piece the caller owns; the list owns it once the call returns.
TPiece& AppendOwned(HostVector<TPiece*>& list, HostPtr<TPiece> piece) {
    // While reserve may still throw, the smart pointer owns the piece and destroys it on the way
    // out. After that push_back cannot fail, and release hands the piece over.
    list.reserve(list.size() + 1);
    list.push_back(piece.get());
    return *piece.release();
}

}  // namespace

PieceLists::~PieceLists() {
    for (TPiece* piece : placed_) delete piece;
    for (TPiece* piece : lightbox_) delete piece;
}

std::ptrdiff_t PieceLists::PlacedIndex(const TPiece& piece) const {
    const auto it = std::find(placed_.begin(), placed_.end(), &piece);
    return it == placed_.end() ? -1 : it - placed_.begin();
}

bool PieceLists::InLightbox(const TPiece& piece) const {
    return std::find(lightbox_.begin(), lightbox_.end(), &piece) != lightbox_.end();
}

TPiece& PieceLists::AddPlaced(HostPtr<TPiece> piece) {
    return AppendOwned(placed_, std::move(piece));
}

TPiece& PieceLists::AddToLightbox(HostPtr<TPiece> piece) {
    return AppendOwned(lightbox_, std::move(piece));
}

void PieceLists::MoveToPlaced(TPiece& piece) {
    const auto it = std::find(lightbox_.begin(), lightbox_.end(), &piece);
    // A piece that is not in the lightbox is left alone, so a second call cannot place it twice.
    if (it == lightbox_.end()) return;
    // Must come before the erase: if it throws, the piece is still in the lightbox list.
    placed_.reserve(placed_.size() + 1);
    lightbox_.erase(it);
    placed_.push_back(&piece);
}

void PieceLists::MoveToLightbox(std::size_t placedIndex) {
    // Reserved first for the same reason. placedIndex is not checked and must be a valid index of
    // the placed list.
    lightbox_.reserve(lightbox_.size() + 1);
    TPiece* piece = placed_[placedIndex];
    placed_.erase(placed_.begin() + static_cast<std::ptrdiff_t>(placedIndex));
    lightbox_.push_back(piece);
}

HostPtr<TPiece> PieceLists::TakePlaced(std::size_t index) noexcept {
    HostPtr<TPiece> piece(placed_[index]);
    placed_.erase(placed_.begin() + static_cast<std::ptrdiff_t>(index));
    return piece;
}

void PieceLists::ReorderPlaced(std::size_t from, std::size_t to) noexcept {
    // Rotating only the span between the two positions keeps the order of the others. In A B C D,
    // moving 1 to 3 gives A C D B, and moving 3 to 1 gives A D B C.
    const auto first = placed_.begin();
    if (from < to)
        std::rotate(first + static_cast<std::ptrdiff_t>(from), first + static_cast<std::ptrdiff_t>(from) + 1,
                    first + static_cast<std::ptrdiff_t>(to) + 1);
    else if (to < from)
        std::rotate(first + static_cast<std::ptrdiff_t>(to), first + static_cast<std::ptrdiff_t>(from),
                    first + static_cast<std::ptrdiff_t>(from) + 1);
}

void PieceLists::MoveToLightboxEnd(TPiece& piece) noexcept {
    const auto it = std::find(lightbox_.begin(), lightbox_.end(), &piece);
    if (it != lightbox_.end()) std::rotate(it, it + 1, lightbox_.end());
}

void PieceLists::Rearrange(HostVector<TPiece*>& placed, HostVector<TPiece*>& lightbox) noexcept {
    // Ownership follows the pointers: a piece left out of the new arrangement would never be
    // deleted by the lists, and one listed twice would be deleted twice.
    placed_.swap(placed);
    lightbox_.swap(lightbox);
}

}  // namespace vl
