/*
 * Describes the layout dialog purely as constant data; no function here runs. The exported table
 * leads to the dialog template, which leads to the array of items, and a subtable entry leads on
 * to the pictures and cursors. The links are plain pointers to objects of static storage, so
 * nothing is allocated or freed. Item ids come from layout_item, the same constants UICanvas uses
 * to find its work area, strip and navigator, so a row's id has to stay in step with them.
 */
#include "ui/UIResources.h"

#include "VLDialogSuites.h"
#include "ui/LayoutItems.h"

namespace vl {

namespace {

using namespace layout_item;

// Rows carrying this bit start out disabled and stay so until code enables the item.
constexpr uint32_t kDisabled = vlTemplateItemDisabled;
// The status line: a bordered static text, vertically centred.
constexpr uint32_t kStatusStyle = vlTemplateItemBorder | vlTemplateItemCenterVertically;

// The user items and scroll bars start as plain frames; the dialog's
// initialisation replaces them by items of their final types. The tool radio
// buttons become picture radio buttons, the zoom and strip buttons picture
// push buttons and the zoom control a slider.
constexpr VLDialogTemplateItem kLayoutItems[] = {
    {kOK, kVLDMDefaultButtonType, 354, 9, 61, 14, "OK", 0},
    {kCancel, kVLDMButtonType, 354, 29, 61, 14, "Cancel", 0},
    {kSaveComposition, kVLDMButtonType, 344, 52, 83, 14, "Save Composition...", kDisabled},
    {kNavigatorGroup, kVLDMGroupBoxType, 344, 79, 83, 65, "Navigator", 0},
    {kNavigator, kVLDMFrameType, 348, 89, 74, 38, nullptr, 0},
    {kZoomOut, kVLDMButtonType, 348, 130, 11, 10, nullptr, 0},
    {kZoomSlider, kVLDMButtonType, 360, 131, 50, 8, nullptr, 0},
    {kZoomIn, kVLDMButtonType, 411, 130, 12, 10, nullptr, 0},
    {kSettingsGroup, kVLDMGroupBoxType, 344, 154, 83, 39, "Settings", 0},
    {kNormal, kVLDMRadioButtonType, 349, 165, 71, 10, "Reposition Only", 0},
    {kPerspective, kVLDMRadioButtonType, 349, 178, 54, 10, "Perspective", 0},
    {kCompositionGroup, kVLDMGroupBoxType, 344, 201, 83, 55, "Composition Settings", 0},
    {kCylindrical, kVLDMCheckBoxType, 350, 212, 71, 10, "Cylindrical Mapping", kDisabled},
    {kAdvancedBlending, kVLDMCheckBoxType, 350, 225, 71, 10, "Advanced Blending", kDisabled},
    {kPreview, kVLDMButtonType, 354, 238, 61, 14, "Preview", kDisabled},
    {kSnapToImage, kVLDMCheckBoxType, 345, 263, 71, 10, "Snap to Image", 0},
    {kKeepAsLayers, kVLDMCheckBoxType, 345, 276, 70, 10, "Keep as Layers", 0},
    {kSelectTool, kVLDMRadioButtonType, 5, 9, 15, 14, nullptr, 0},
    {kRotateTool, kVLDMRadioButtonType, 5, 24, 15, 14, nullptr, 0},
    {kVanishingPointTool, kVLDMRadioButtonType, 5, 39, 15, 14, nullptr, kDisabled},
    {kZoomTool, kVLDMRadioButtonType, 5, 58, 15, 14, nullptr, 0},
    {kMoveViewTool, kVLDMRadioButtonType, 5, 73, 15, 14, nullptr, 0},
    {kStripLeft, kVLDMButtonType, 27, 13, 9, 38, nullptr, 0},
    {kStrip, kVLDMFrameType, 36, 13, 285, 38, nullptr, 0},
    {kStripRight, kVLDMButtonType, 321, 13, 10, 38, nullptr, 0},
    {kWorkArea, kVLDMFrameType, 27, 53, 294, 236, nullptr, 0},
    {kVerticalBar, kVLDMFrameType, 321, 53, 10, 236, nullptr, 0},
    {kHorizontalBar, kVLDMFrameType, 27, 289, 294, 10, nullptr, 0},
    {kScrollCorner, kVLDMStaticTextType, 325, 292, 6, 7, nullptr, 0},
    {kStatusLine, kVLDMStaticTextType, 24, 311, 310, 10, nullptr, kStatusStyle},
};

// The item count is computed from the array, so a new row needs no edit here. Items must fit the
// 439 by 330 area: the right-hand group boxes end at 344 + 83 = 427 and the status line at 311 +
// 10 = 321. The title applies only when RunModal is given no name.
constexpr VLDialogTemplate kLayoutTemplate = {
    vlDialogTemplateVersion,
    "Vistaloom",
    439,
    330,
    "Tahoma",
    8,
    static_cast<int32_t>(sizeof kLayoutItems / sizeof kLayoutItems[0]),
    kLayoutItems,
};

}  // namespace

// The size given for the template covers only the VLDialogTemplate structure, not the items it
// points to. New entries belong before the zero row, which ends the table.
extern const VLResource kUIResources[] = {
    {kVLResourceDialogTemplate, vlLayoutDialogTemplateNumber, &kLayoutTemplate, sizeof kLayoutTemplate},
    {kVLResourceSubtable, 0, kUIPictureResources, 0},
    {0, 0, nullptr, 0},
};

}  // namespace vl
