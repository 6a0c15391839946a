// The resources of the layout dialog as entries of the plug-in's resource
// table: dialog template 102, the "PNGI" button pictures 157 to 175 and the
// cursors of the tools. The entry layer's exported table refers to kUIResources
// as a subtable.
#pragma once

#include "VLResources.h"

namespace vl {

// Ended by a type-0 entry; valid while the library is loaded.
extern const VLResource kUIResources[];

// The pictures and cursors, generated at build time from plugin/ui/resources.
extern const VLResource kUIPictureResources[];

}  // namespace vl
