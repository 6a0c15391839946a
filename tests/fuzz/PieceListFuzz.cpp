// The host's piece list reaches the plug-in from outside: the bytes up to
// the first zero byte ('EmMx' is a C string) are parsed into records, whose
// names must decode to well-formed UTF-16, and the result text is built from
// them.
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "entry/PieceListText.h"
#include "model/MXPiece.h"

namespace vl::fuzz {
namespace {

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c < 0xDC00;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c < 0xE000;
}

// Decoding yields well-formed UTF-16 whatever the bytes: every surrogate is
// half of a pair.
bool IsWellFormed(const char16_t* text) {
    for (const char16_t* p = text; *p; ++p) {
        if (IsLowSurrogate(*p)) return false;
        if (IsHighSurrogate(*p) && !IsLowSurrogate(*++p)) return false;
    }
    return true;
}

void PieceListInput(const uint8_t* data, std::size_t size) {
    const std::string text = std::string(reinterpret_cast<const char*>(data), size).c_str();
    int32_t count = 0;
    const RecordArray records(piece_list::ParseText(text.c_str(), count));
    for (int32_t i = 0; i < count; ++i) {
        if (!IsWellFormed(records[i].fullName)) std::abort();
        // Names and the result text are made from every record on start.
        records[i].used = !records[i].Name().empty();
    }
    const HostString result = piece_list::BuildResultText(records.get(), count);
}

}  // namespace
}  // namespace vl::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    vl::fuzz::RunInput([&] { vl::fuzz::PieceListInput(data, size); });
    return 0;
}
