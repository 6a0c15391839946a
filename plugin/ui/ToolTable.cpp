/*
 * Keeps the constant tool table and finds rows in it by linear search; the pointers returned lead
 * into the table itself, so they stay valid throughout and are not freed.
 */
#include "ui/ToolTable.h"

#include "ui/LayoutItems.h"

namespace vl {

// Rows are filled by position, so values must follow the member order of ToolRow; the pictures and
// cursor share one type, and swapping them would still compile.
const ToolRow kToolTable[kToolCount] = {
    {0, layout_item::kSelectTool, 158, 159, 127, 'A',
     "$$$/CorvanePlugin/Shared/Vistaloom/UI/SelToolTip=Select Image Tool (A)"},
    {1, layout_item::kRotateTool, 157, 162, 124, 'R',
     "$$$/CorvanePlugin/Shared/Vistaloom/UI/RotToolTip=Rotate Image Tool (R)"},
    {2, layout_item::kMoveViewTool, 160, 161, 125, 'H',
     "$$$/CorvanePlugin/Shared/Vistaloom/UI/MovToolTip=Move View Tool (H)"},
    {3, layout_item::kVanishingPointTool, 163, 164, 131, 'V',
     "$$$/CorvanePlugin/Shared/Vistaloom/UI/VPToolTip=Set Vanishing Point Tool (V)"},
    {4, layout_item::kZoomTool, 165, 166, 1022, 'Z',
     "$$$/CorvanePlugin/Shared/Vistaloom/UI/ZoomToolTip=Zoom Tool (Z)"},
};

const ToolRow* ToolRowOfTool(int32_t tool) {
    for (const ToolRow& row : kToolTable)
        if (row.tool == tool) return &row;
    return nullptr;
}

const ToolRow* ToolRowOfItem(int32_t radioItem) {
    for (const ToolRow& row : kToolTable)
        if (row.radioItem == radioItem) return &row;
    return nullptr;
}

}  // namespace vl
