// Links between matched pieces and the clumps they form. A clump is walked
// depth-first from the piece it starts at, through each piece's links in
// list order, visiting every piece once; depth is 0 for the call that
// starts a walk, and the walk itself is internal. The whole clump is known
// before anything moves, so a failed allocation moves nothing.
#include "model/TAdjacentList.h"
#include "model/TPiece.h"

namespace vl {
namespace {

bool InClump(const HostVector<TPiece*>& pieces, const TPiece* piece) {
    for (const TPiece* p : pieces)
        if (p == piece) return true;
    return false;
}

void CollectFrom(TPiece& piece, HostVector<TPiece*>& clump) {
    clump.push_back(&piece);
    for (const TAdjacentEntry& entry : piece.Neighbours())
        if (!InClump(clump, entry.piece)) CollectFrom(*entry.piece, clump);
}

// The pieces of start's clump in the order of the walk, start first.
HostVector<TPiece*> Clump(TPiece& start) {
    HostVector<TPiece*> clump;
    CollectFrom(start, clump);
    return clump;
}

}  // namespace

void TPiece::Connect(TPiece& other, const TAdjacentEntry& entry) {
    AddEdge(other, entry.offset, entry.confidence);
}

void TPiece::AddEdge(TPiece& other, IntPoint offset, double confidence) {
    // Room on both sides first, so that a failed allocation leaves no
    // one-sided link.
    neighbours_->Reserve(neighbours_->Count() + 1);
    other.neighbours_->Reserve(other.neighbours_->Count() + 1);
    neighbours_->Append({&other, offset, confidence});
    other.neighbours_->Append({this, -offset, confidence});
}

void TPiece::RemoveEdge(const TPiece& other) {
    neighbours_->RemoveAll(&other);
}

int32_t TPiece::ClumpSize(int32_t) {
    return static_cast<int32_t>(Clump(*this).size());
}

// The walk never comes back to where it started: a piece is not connected
// to itself.
bool TPiece::IsConnectedTo(const TPiece& other, int32_t) {
    return &other != this && InClump(Clump(*this), &other);
}

void TPiece::MoveClump(IntPoint delta, int32_t) {
    for (TPiece* piece : Clump(*this)) piece->MoveBy(delta);
}

IntRect TPiece::ClumpBounds(int32_t) {
    IntRect bounds = GetBounds();
    for (const TPiece* piece : Clump(*this)) bounds = bounds.Union(piece->GetBounds());
    return bounds;
}

}  // namespace vl
