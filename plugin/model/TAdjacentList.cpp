/*
 * Takes a piece's entries out by address and closes the gaps; the piece itself is not touched.
 */
#include "model/TAdjacentList.h"

#include <algorithm>

namespace vl {

void TAdjacentList::RemoveAll(const TPiece* piece) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [piece](const TAdjacentEntry& entry) { return entry.piece == piece; }),
                   entries_.end());
}

}  // namespace vl
