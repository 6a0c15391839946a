// The placements that go back to the host after OK.
#pragma once

namespace vl {

struct PluginGlobals;

// Output scale, moving the placed pieces so that their corners begin at
// (0, 0), used flags and corners in full-size pixels for every record (a
// record without a placed piece keeps its corners).
void CollectResults(PluginGlobals& globals);

}  // namespace vl
