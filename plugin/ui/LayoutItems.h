// The item ids of the layout dialog (template 102), and the items the
// dialog's initialisation adds to it.
#pragma once

#include <cstdint>

namespace vl::layout_item {

// The template identifies its items by these numbers, so a value can't be changed here without the
// matching change there, and no two constants may share one.
inline constexpr int32_t kOK = 1;
inline constexpr int32_t kCancel = 2;
inline constexpr int32_t kSaveComposition = 1001;
inline constexpr int32_t kSnapToImage = 1004;
inline constexpr int32_t kPerspective = 1007;
inline constexpr int32_t kCylindrical = 1011;
inline constexpr int32_t kAdvancedBlending = 1012;
inline constexpr int32_t kPreview = 1013;
inline constexpr int32_t kStrip = 1016;
inline constexpr int32_t kSelectTool = 1017;
inline constexpr int32_t kRotateTool = 1018;
inline constexpr int32_t kVanishingPointTool = 1019;
inline constexpr int32_t kMoveViewTool = 1021;
inline constexpr int32_t kZoomTool = 1022;
// Has no entry in the template, so the number must stay unused there, and a lookup can find the
// item only after the initialisation has added it.
inline constexpr int32_t kStripAndWorkFrame = 1037;  // created at initialisation
inline constexpr int32_t kSettingsGroup = 1039;
inline constexpr int32_t kCompositionGroup = 1041;
inline constexpr int32_t kWorkArea = 1042;
inline constexpr int32_t kZoomOut = 1044;
inline constexpr int32_t kZoomIn = 1045;
inline constexpr int32_t kStatusLine = 1053;
inline constexpr int32_t kStatusFrame = 1057;  // created at initialisation
// Lightbox takes this pair as its default scroll buttons. ScrollStrip compares the pressed id with
// the right one and scrolls left for any other.
inline constexpr int32_t kStripLeft = 1061;
inline constexpr int32_t kStripRight = 1062;
inline constexpr int32_t kNavigator = 1068;
inline constexpr int32_t kNavigatorGroup = 1073;
inline constexpr int32_t kZoomSlider = 1075;
inline constexpr int32_t kNormal = 1079;
inline constexpr int32_t kVerticalBar = 1080;
inline constexpr int32_t kHorizontalBar = 1081;
inline constexpr int32_t kScrollCorner = 1083;
inline constexpr int32_t kKeepAsLayers = 1091;

}  // namespace vl::layout_item
