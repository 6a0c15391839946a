#include "shell/PieceExchange.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "model/ScopedCLocale.h"
#include "shell/MXPiece.h"
#include "VLTypes.h"

namespace vl {

namespace {

constexpr char kTab = '\t';
constexpr char kLineFeed = '\n';
constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kLastCodePoint = 0x10FFFF;
// Images larger than this (in their largest side) are read reduced.
constexpr int32_t kLargestReadSize = 1024;
constexpr int kCornerValues = 8;

bool EndsValue(char c) { return c == kTab || c == kLineFeed || c == '\0'; }

// Where the value of key begins on the line, or null when the key is
// absent or its value empty. A line without a TAB after its last field ends
// at its line feed: the search never runs into the next line.
const char* FindValue(const char* line, const char* key) {
    const std::size_t length = std::strlen(key);
    for (const char* field = line;;) {
        if (*field == kLineFeed || *field == '\0') return nullptr;
        if (std::strncmp(field, key, length) == 0) {
            if (field[length] == '\0') return nullptr;
            const char* value = field + length + 1;
            return EndsValue(*value) ? nullptr : value;
        }
        while (*field != kTab) {
            if (*field == kLineFeed || *field == '\0') return nullptr;
            ++field;
        }
        ++field;
    }
}

int32_t ReadInteger(const char* line, const char* key, int32_t absent) {
    const char* value = FindValue(line, key);
    if (!value) return absent;
    while (*value == ' ') ++value;
    if (*value != '-' && *value != '+' && (*value < '0' || *value > '9')) return 0;
    const long long v = std::strtoll(value, nullptr, 10);
    constexpr long long kMin = std::numeric_limits<int32_t>::min();
    constexpr long long kMax = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v < kMin ? kMin : (v > kMax ? kMax : v));
}

// The number standing at text (no blanks skipped), or 0.0 when there is none
// or it is not finite; end receives where reading stopped.
double ReadNumberAt(const char* text, const char** end) {
    *end = text;
    if (EndsValue(*text) || *text == ' ') return 0.0;
    char* stop = nullptr;
    const double v = std::strtod(text, &stop);
    *end = stop;
    return std::isfinite(v) ? v : 0.0;
}

double ReadDouble(const char* line, const char* key, double absent) {
    const char* value = FindValue(line, key);
    if (!value) return absent;
    while (*value == ' ') ++value;
    const char* end;
    return ReadNumberAt(value, &end);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoded bytes of a value; a "%" without two hexadecimal digits
// stands for itself.
HostString PercentDecode(const char* begin, const char* end) {
    HostString bytes;
    for (const char* p = begin; p != end && !EndsValue(*p); ++p) {
        if (*p == '%' && (end == nullptr || end - p > 2)) {
            const int high = HexDigit(p[1]);
            const int low = high < 0 ? -1 : HexDigit(p[2]);
            if (low >= 0) {
                bytes += static_cast<char>(high * 16 + low);
                p += 2;
                continue;
            }
        }
        bytes += *p;
    }
    return bytes;
}

void AppendUtf16(HostU16String& out, char32_t c) {
    if (c > kLastCodePoint || (c >= 0xD800 && c < 0xE000)) c = kReplacement;
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

// UTF-8 of up to six bytes a sequence. A malformed sequence (a stray
// continuation byte, a missing one, an overlong form) gives U+FFFD and
// decoding resumes at the byte that broke it.
HostU16String DecodeUtf8(const HostString& bytes) {
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    HostU16String out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char lead = *p++;
        int length = 0;
        char32_t c = 0;
        if (lead < 0x80) { length = 1; c = lead; }
        else if ((lead & 0xE0) == 0xC0) { length = 2; c = lead & 0x1F; }
        else if ((lead & 0xF0) == 0xE0) { length = 3; c = lead & 0x0F; }
        else if ((lead & 0xF8) == 0xF0) { length = 4; c = lead & 0x07; }
        else if ((lead & 0xFC) == 0xF8) { length = 5; c = lead & 0x03; }
        else if ((lead & 0xFE) == 0xFC) { length = 6; c = lead & 0x01; }
        if (length == 0) {
            AppendUtf16(out, kReplacement);
            continue;
        }
        int taken = 1;
        while (taken < length && p < end && (*p & 0xC0) == 0x80) {
            c = (c << 6) | (*p++ & 0x3F);
            ++taken;
        }
        AppendUtf16(out, taken < length || c < kSmallest[length] ? kReplacement : c);
    }
    return out;
}

// Copies text into a fixed field of capacity units (terminator included);
// a text that does not fit is refused as bad parameters, never cut.
template <class Char, class String>
void StoreFixed(Char* field, std::size_t capacity, const String& text) {
    if (text.size() >= capacity) throw long(vlParamErr);
    std::memcpy(field, text.data(), text.size() * sizeof(Char));
    field[text.size()] = 0;
}

void ReadCorners(const char* line, DoubleQuad& corners) {
    const char* value = FindValue(line, "fCorners");
    if (!value) return;
    double numbers[kCornerValues];
    const char* p = value;
    for (double& number : numbers) {
        while (*p == ' ') ++p;
        const char* end;
        number = ReadNumberAt(p, &end);
        p = end;
        while (!EndsValue(*p) && *p != ' ') ++p;
    }
    for (int k = 0; k < 4; ++k) corners[k] = {numbers[2 * k], numbers[2 * k + 1]};
}

void AppendFormat(HostString& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length > 0) {
        const std::size_t start = out.size();
        out.resize(start + static_cast<std::size_t>(length) + 1);
        std::vsnprintf(out.data() + start, static_cast<std::size_t>(length) + 1, format, again);
        out.resize(start + static_cast<std::size_t>(length));
    }
    va_end(again);
}

}  // namespace

namespace piece_list {

int32_t CountLines(const char* text) {
    int32_t count = 0;
    for (const char* p = text; *p;) {
        ++count;
        p = std::strchr(p, kLineFeed);
        if (!p) break;
        ++p;
    }
    return count;
}

HostU16String DecodeValue(const char* begin, const char* end) { return DecodeUtf8(PercentDecode(begin, end)); }

void ParseLine(const char* line, MXPiece& record) {
    ScopedCLocale numbers;
    record.width = ReadInteger(line, "fWidth", 0);
    record.height = ReadInteger(line, "fHeight", 0);
    record.depth = ReadInteger(line, "fDepth", 0);
    record.layerID = ReadInteger(line, "fLayerID", 0);
    record.connectedTo = ReadInteger(line, "fConnectedTo", -1);
    record.aspectRatio = ReadDouble(line, "fAspectRatio", 0.0);
    record.exposure = ReadDouble(line, "fExposure", 0.0);
    record.aperture = ReadDouble(line, "fAperture", 0.0);
    record.isoValue = ReadDouble(line, "fISOValue", 0.0);

    const char* name = FindValue(line, "fFullName");
    if (!name) name = FindValue(line, "fName");
    StoreFixed(record.fullName, MXPiece::kFullNameCapacity, name ? DecodeValue(name) : HostU16String());

    if (const char* camera = FindValue(line, "fCameraID")) {
        std::size_t n = 0;
        while (n + 1 < MXPiece::kCameraIDCapacity && !EndsValue(camera[n])) ++n;
        std::memcpy(record.cameraID, camera, n);
        record.cameraID[n] = '\0';
    }
    ReadCorners(line, record.corners);
}

MXPiece* ParseText(const char* text, int32_t& count) {
    count = CountLines(text);
    if (count == 0) return nullptr;
    MXPiece* records = new MXPiece[static_cast<std::size_t>(count)];
    try {
        const char* line = text;
        for (int32_t i = 0; i < count; ++i) {
            ParseLine(line, records[i]);
            if (i + 1 < count) line = std::strchr(line, kLineFeed) + 1;
        }
    } catch (...) {
        delete[] records;
        throw;
    }
    return records;
}

int32_t ChooseReduction(int32_t largest, int32_t levels) {
    int32_t reduction = 0;
    while ((largest >> reduction) > kLargestReadSize && reduction < levels - 1) ++reduction;
    return reduction;
}

HostString BuildResultText(const MXPiece* records, int32_t count) {
    ScopedCLocale numbers;
    HostString text;
    for (int32_t i = 0; i < count; ++i) {
        const MXPiece& record = records[i];
        if (i > 0) text += "\t\n";
        AppendFormat(text, "fName=%s\tfUsed=%s\tfCorners=", record.Name().c_str(),
                     record.used ? "true" : "false");
        for (int k = 0; k < 4; ++k) AppendFormat(text, " %6.3f %6.3f", record.corners[k].x, record.corners[k].y);
    }
    return text;
}

}  // namespace piece_list

}  // namespace vl
