// Names reach the plug-in percent-encoded by the host and are decoded twice:
// the percent escapes, then UTF-8 into UTF-16. Whatever the bytes:
// - the host's percent encoding of them decodes to their UTF-8 decoding, so
//   no byte is lost or changed on the way;
// - the decoded name is well-formed UTF-16 (every surrogate half of a pair);
// - the name's narrow form (what joins records to pieces and goes into the
//   composition file) decodes to the same name again.
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "app/HostScript.h"
#include "entry/PieceListText.h"
#include "model/MXPiece.h"

namespace {

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c < 0xDC00;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c < 0xE000;
}

bool IsWellFormed(const vl::HostU16String& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsLowSurrogate(text[i])) return false;
        if (IsHighSurrogate(text[i]) && (i + 1 == text.size() || !IsLowSurrogate(text[++i]))) return false;
    }
    return true;
}

void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Names are C strings: they end at the first zero byte.
    const std::string bytes = std::string(reinterpret_cast<const char*>(data), size).c_str();
    vl::fuzz::RunInput([&] {
        const vl::HostU16String name = vl::DecodeUtf8(bytes.data(), bytes.data() + bytes.size());
        Check(IsWellFormed(name), "decoding gave an unpaired surrogate");

        const std::string encoded = vl::host::PercentEncode(bytes);
        Check(vl::piece_list::DecodeValue(encoded.c_str()) == name, "percent encoding lost or changed bytes");
        // The raw bytes as a value: decoding ends at a TAB or line feed and
        // never reads past the end it is given.
        const vl::HostU16String raw = vl::piece_list::DecodeValue(bytes.data(), bytes.data() + bytes.size());
        Check(IsWellFormed(raw), "a raw value gave an unpaired surrogate");

        const vl::HostString narrow = vl::NarrowName(name.c_str());
        Check(vl::DecodeUtf8(narrow.data(), narrow.data() + narrow.size()) == name,
              "the narrow form of a name decodes to another name");
    });
    return 0;
}
