// The undo and redo history of the work area: the recorded snapshots and the
// number of them in effect (the current state is entry position - 1).
// Recording after an undo replaces the entry at the position and keeps the
// later entries, so a redo can still step into them.
#pragma once

#include <cstdint>

#include "base/HostMemory.h"
#include "model/CanvasState.h"

namespace vl {

class CanvasHistory : public THostObject {
public:
    // Writes state at the position (replacing or appending) and advances.
    void Record(const CanvasState& state);
    // Replaces the state in effect (the last one recorded or stepped to)
    // with state, for a change that completes it; nothing before the first
    // record.
    void Amend(const CanvasState& state);
    bool CanUndo() const { return position_ > 1; }
    bool CanRedo() const { return position_ < Count(); }
    // The entry an undo restores, the position moved back by one; null when
    // there is nothing to undo.
    const CanvasState* StepBack();
    // The entry a redo restores, the position moved on; null when there is
    // nothing to redo.
    const CanvasState* StepForward();

    int32_t Count() const { return static_cast<int32_t>(states_.size()); }

private:
    HostVector<CanvasState> states_;
    int32_t position_ = 0;
};

}  // namespace vl
