// Links between matched pieces and the clumps they form. Every walk over a
// clump is depth-first from the piece it starts at, through each piece's
// links in list order, with its own set of the pieces visited so far; depth
// is 0 for the call that starts a walk.
#include "assembly/TAdjacentList.h"
#include "model/TPiece.h"

namespace vl {
namespace {

class ClumpWalk {
public:
    bool Visited(const TPiece& piece) const {
        for (const TPiece* p : visited_)
            if (p == &piece) return true;
        return false;
    }
    void Visit(const TPiece& piece) { visited_.push_back(&piece); }

    // Calls visit on start and then on every piece reachable from it, each
    // once, before the pieces reached through it. Stops as soon as visit
    // returns true and then returns true.
    template <class Visitor>
    bool Walk(TPiece& start, Visitor& visit) {
        Visit(start);
        if (visit(start)) return true;
        for (const TAdjacentEntry& entry : start.Neighbours())
            if (!Visited(*entry.piece) && Walk(*entry.piece, visit)) return true;
        return false;
    }

private:
    HostVector<const TPiece*> visited_;
};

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
    int32_t size = 0;
    auto count = [&size](TPiece&) {
        ++size;
        return false;
    };
    ClumpWalk().Walk(*this, count);
    return size;
}

// A piece is not connected to itself: the walk never returns to where it
// started.
bool TPiece::IsConnectedTo(const TPiece& other, int32_t) {
    auto isOther = [this, &other](TPiece& piece) { return &piece != this && &piece == &other; };
    return ClumpWalk().Walk(*this, isOther);
}

void TPiece::MoveClump(IntPoint delta, int32_t) {
    auto move = [delta](TPiece& piece) {
        piece.MoveBy(delta);
        return false;
    };
    ClumpWalk().Walk(*this, move);
}

IntRect TPiece::ClumpBounds(int32_t) {
    IntRect bounds = GetBounds();
    auto unite = [&bounds](TPiece& piece) {
        bounds = bounds.Union(piece.GetBounds());
        return false;
    };
    ClumpWalk().Walk(*this, unite);
    return bounds;
}

}  // namespace vl
