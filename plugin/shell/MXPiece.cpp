/*
 * Turns a record's wide-character path into the short UTF-8 name by which pieces are looked up:
 * Name cuts off the folders, then NarrowName encodes the rest one code point at a time.
 */
#include "shell/MXPiece.h"

namespace vl {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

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

}  // namespace

HostString NarrowName(const char16_t* text) {
    HostString out;
    for (const char16_t* p = text; *p; ++p) {
        char32_t c = *p;
        // A high and a low surrogate make one code point: D83D, DE00 gives 0x10000 + 0xF400 +
        // 0x200 = 0x1F600. Reading p[1] stays within the text, as at worst it is the terminator.
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c < 0xE000) {
            // An unpaired surrogate has no UTF-8 form.
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

// Returns a pointer into path; a path ending in a separator gives an empty component.
const char16_t* LastPathComponent(const char16_t* path) {
    const char16_t* component = path;
    for (const char16_t* p = path; *p; ++p)
        if (IsSeparator(*p)) component = p + 1;
    return component;
}

const char* LastPathComponent(const char* path) {
    const char* component = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') component = p + 1;
    return component;
}

HostString MXPiece::Name() const { return NarrowName(LastPathComponent(fullName)); }

}  // namespace vl
