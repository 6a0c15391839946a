// The entry layer's own resources: the plug-in property list and the scripting
// terminology (both number 16500) through which the host finds the entry
// point and scripts the plug-in. The exported resource table (the entry
// point's source) lists them before the dialog's resources.
#pragma once

#include "VLResources.h"

namespace vl {

// Ended by a type-0 entry.
extern const VLResource kShellResources[];

}  // namespace vl
