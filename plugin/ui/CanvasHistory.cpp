/*
 * Moves one position through a single list of snapshots, so that undo and redo hand out entries
 * without removing them.
 */
#include "ui/CanvasHistory.h"

namespace vl {

void CanvasHistory::Record(const CanvasState& state) {
    if (position_ == Count())
        states_.push_back(state);
    else
        states_[static_cast<std::size_t>(position_)] = state;
    ++position_;
}

void CanvasHistory::Amend(const CanvasState& state) {
    if (position_ > 0) states_[static_cast<std::size_t>(position_ - 1)] = state;
}

const CanvasState* CanvasHistory::StepBack() {
    if (!CanUndo()) return nullptr;
    // Entry position - 1 is in effect, so undo takes the one before it: from position 3 it returns
    // entry 1 and ends at 2.
    position_ -= 2;
    const CanvasState* state = &states_[static_cast<std::size_t>(position_)];
    ++position_;
    return state;
}

const CanvasState* CanvasHistory::StepForward() {
    if (!CanRedo()) return nullptr;
    const CanvasState* state = &states_[static_cast<std::size_t>(position_)];
    ++position_;
    return state;
}

}  // namespace vl
