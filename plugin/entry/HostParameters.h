// The host's parameters of one filter run: on prepare the piece list and the
// paths are read into PluginGlobals; on start the layout dialog runs and,
// after OK, every record's placed corners go back to the host as one text.
#pragma once

namespace vl {

struct PluginGlobals;

// Prepare: reads 'EmMx', 'VLfp' and, when present, 'VLcf' and 'VLrf' from
// the host's descriptor parameters into globals. Host failures (a missing
// required key among them) and values too long for their fields are thrown
// as host error codes; globals is then left as it was.
void ReadPieceParameters(PluginGlobals& globals);

// Start: runs the layout dialog, then WriteStartResult.
void RunStart(PluginGlobals& globals);

// The end of start: with confirmed (the dialog closed with OK) and at least
// one placed piece, the results are collected and the host gets 'VLrs' 0 and
// the result text under 'MXpc'; otherwise the run is released as finish does,
// the host gets 'VLrs' -128 and the call's result becomes -128.
void WriteStartResult(PluginGlobals& globals, bool confirmed);

}  // namespace vl
