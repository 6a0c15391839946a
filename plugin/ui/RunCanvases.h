// The canvases of one filter run: the work area built from the host's piece
// records when the dialog opens, and everything the run created released at
// its end.
#pragma once

#include <cstdint>

namespace vl {

class MXChannelPort;
struct PluginGlobals;

// The smallest reduction r with (largest >> r) <= 1024, limited to
// levels - 1.
int32_t ChooseReduction(int32_t largest, int32_t levels);

// Creates the work-area canvas of the given size in globals and one piece
// per record, read through port at the reduction the records' sizes call
// for, cascaded from the origin. Sets reduction and image scale. A record
// of no width or height is refused as bad parameters.
void BuildCanvasFromRecords(PluginGlobals& globals, const MXChannelPort& port, int32_t width, int32_t height);

// Releases everything a run created, in this order: the piece records (the
// piece count becomes 0 and the work-area item null), the canvas, the
// lightbox, the navigator; each owning field becomes null; then the
// Fourier transform plans the run made. Finish calls it, and start when the
// dialog was cancelled.
void ReleaseRun(PluginGlobals& globals) noexcept;

}  // namespace vl
