// The five tools of the layout dialog, in the order of their tool numbers:
// the radio button that chooses each, its pictures, its work-area cursor,
// its key and its tool tip (also the status text while it is chosen).
#pragma once

#include <cstdint>

namespace vl {

struct ToolRow {
    int32_t tool;
    int32_t radioItem;
    int32_t picture;
    int32_t selectedPicture;
    int32_t cursor;
    char key;
    const char* toolTip;  // localisation key
};

inline constexpr int32_t kToolCount = 5;
extern const ToolRow kToolTable[kToolCount];

// The row of that tool number or radio item, or null.
const ToolRow* ToolRowOfTool(int32_t tool);
const ToolRow* ToolRowOfItem(int32_t radioItem);

}  // namespace vl
