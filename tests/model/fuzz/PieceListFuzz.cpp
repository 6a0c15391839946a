#include <string>

#include "ParserInputs.h"
#include "base/TException.h"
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

}  // namespace

void PieceListInput(const uint8_t* data, std::size_t size) {
    const std::string text = std::string(reinterpret_cast<const char*>(data), size).c_str();
    try {
        int32_t count = 0;
        MXPiece* records = piece_list::ParseText(text.c_str(), count);
        for (int32_t i = 0; i < count; ++i) {
            if (!IsWellFormed(records[i].fullName)) std::abort();
            // Names and the result text are made from every record on start.
            records[i].used = !records[i].Name().empty();
        }
        const HostString result = piece_list::BuildResultText(records, count);
        delete[] records;
    } catch (const THostError&) {
    } catch (const TException&) {
    }
}

}  // namespace vl::fuzz

#ifdef VISTALOOM_FUZZ_TARGET
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    vl::fuzz::RunInput([&] { vl::fuzz::PieceListInput(data, size); });
    return 0;
}
#endif
