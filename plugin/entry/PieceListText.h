// The texts exchanged with the host script. Piece list: one line per
// record, lines separated by a line feed, fields "key=value" separated by
// TAB. Result text: one line per record,
// "fName=<name>\tfUsed=<true|false>\tfCorners=" and four " %6.3f %6.3f",
// lines separated by TAB and line feed.
#pragma once

#include <cstdint>

#include "base/HostMemory.h"

namespace vl {

class MXPiece;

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

// The result text of the records, sized from them.
HostString BuildResultText(const MXPiece* records, int32_t count);

}  // namespace piece_list

}  // namespace vl
