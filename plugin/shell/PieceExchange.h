// The exchange with the host script: on prepare the piece list and the
// paths are read into PluginGlobals; when the dialog opens the records
// become pieces on the work-area canvas; on start, after OK, every record's
// placed corners go back to the host as one text.
//
// Piece list: one line per record, lines separated by a line feed, fields
// "key=value" separated by TAB. Result text: one line per record,
// "fName=<name>\tfUsed=<true|false>\tfCorners=" and four " %6.3f %6.3f",
// lines separated by TAB and line feed.
#pragma once

#include <cstdint>

#include "shell/HostMemory.h"

namespace vl {

class MXPiece;
class MXChannelPort;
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

// When the dialog opens: creates the work-area canvas of the given size in
// globals and one piece per record, read through port at the reduction the
// records' sizes call for, cascaded from the origin. Sets reduction and
// image scale. A record of no width or height is refused as bad parameters.
void BuildCanvasFromRecords(PluginGlobals& globals, const MXChannelPort& port, int32_t width, int32_t height);

// The pieces of the text: lines counted and parsed. Exposed for tests.
namespace piece_list {

// Number of lines: a final line feed adds none; an empty line counts.
int32_t CountLines(const char* text);
// Parses the line starting at line (ending at a line feed or the end of
// the text) into record. A full name too long for the record is thrown as
// the host's bad-parameters code.
void ParseLine(const char* line, MXPiece& record);
// Creates the records of text and sets count; the caller owns the array
// (made with new[], released with delete[]); null for an empty text.
MXPiece* ParseText(const char* text, int32_t& count);

// Percent-decodes bytes from begin up to end (or a TAB, line feed or the
// terminator) and decodes them as UTF-8 into UTF-16: sequences of up to six
// bytes, code points above U+FFFF as surrogate pairs, above U+10FFFF and
// malformed sequences as U+FFFD.
HostU16String DecodeValue(const char* begin, const char* end = nullptr);

// The smallest reduction r with (largest >> r) <= 1024, limited to
// levels - 1.
int32_t ChooseReduction(int32_t largest, int32_t levels);

// Output scale, moving the placed pieces so that their corners begin at
// (0, 0), used flags and corners in full-size pixels for every record (a
// record without a placed piece keeps its corners).
void CollectResults(PluginGlobals& globals);
// The result text of the records, sized from them.
HostString BuildResultText(const MXPiece* records, int32_t count);

}  // namespace piece_list

}  // namespace vl
