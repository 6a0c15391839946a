/*
 * Converts names between UTF-16 and UTF-8 and cuts paths down to their last component. A record's
 * name is made by cutting the full name first and narrowing the rest, so records and pieces can be
 * compared byte for byte. Malformed input never fails in either direction: it becomes U+FFFD and
 * the conversion goes on.
 */
#include "model/MXPiece.h"

namespace vl {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kLastCodePoint = 0x10FFFF;

// Checks nothing itself: c must be a code point up to U+10FFFF and no surrogate, which NarrowName
// sees to. U+00E9 gives the bytes C3 A9.
void AppendUtf8(HostString& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUtf16(HostU16String& out, char32_t c) {
    if (c > kLastCodePoint || (c >= 0xD800 && c < 0xE000)) c = kReplacement;
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        // The 20 bits left after the subtraction are split ten and ten: U+1F600 leaves 0xF600 and
        // becomes D83D DE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

// The part of path after its last backslash or slash.
template <class Char>
const Char* AfterLastSeparator(const Char* path) {
    // A path without a separator is returned whole, and one ending in a separator gives an empty
    // text. Testing single bytes is enough for UTF-8, whose multi-byte sequences hold no byte
    // below 0x80.
    const Char* component = path;
    for (const Char* p = path; *p; ++p)
        if (*p == Char('\\') || *p == Char('/')) component = p + 1;
    return component;
}

}  // namespace

HostU16String DecodeUtf8(const char* begin, const char* end) {
    // Indexed by sequence length: the smallest code point that needs that many bytes. Anything
    // smaller is an overlong form; C0 80 decodes to 0, which is below 0x80, and is replaced.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    HostU16String out;
    const auto* p = reinterpret_cast<const unsigned char*>(begin);
    const auto* stop = reinterpret_cast<const unsigned char*>(end);
    while (p < stop) {
        const unsigned char lead = *p++;
        int length = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            c = lead & 0x07;
        } else if ((lead & 0xFC) == 0xF8) {
            length = 5;
            c = lead & 0x03;
        } else if ((lead & 0xFE) == 0xFC) {
            length = 6;
            c = lead & 0x01;
        }
        // A stray continuation byte, FE or FF: this one byte is replaced and the next is taken as
        // a new lead.
        if (length == 0) {
            AppendUtf16(out, kReplacement);
            continue;
        }
        int taken = 1;
        // The byte that breaks a sequence is not consumed, so E2 41 gives U+FFFD followed by "A"
        // and no valid character is swallowed.
        while (taken < length && p < stop && (*p & 0xC0) == 0x80) {
            c = (c << 6) | (*p++ & 0x3F);
            ++taken;
        }
        AppendUtf16(out, taken < length || c < kSmallest[length] ? kReplacement : c);
    }
    return out;
}

HostString NarrowName(const char16_t* text) {
    HostString out;
    for (const char16_t* p = text; *p; ++p) {
        char32_t c = *p;
        // Looking at p[1] stays within the text, because the terminator fails the range test. D83D
        // DE00 is joined to U+1F600.
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

const char16_t* LastPathComponent(const char16_t* path) {
    return AfterLastSeparator(path);
}

const char* LastPathComponent(const char* path) {
    return AfterLastSeparator(path);
}

HostString MXPiece::Name() const {
    return NarrowName(LastPathComponent(fullName));
}

}  // namespace vl
