/*
 * Translates between the host's text and MXPiece records, one line per piece with TAB-separated
 * key=value fields. ParseText counts the lines, allocates that many records and lets ParseLine
 * fill each by looking up every key from the start of its line, so the order of fields does not
 * matter. BuildResultText goes the other way with name, used flag and corners. Both directions
 * hold a ScopedCLocale, since number parsing and formatting otherwise follow the locale's decimal
 * sign.
 */
#include "entry/PieceListText.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "VLTypes.h"
#include "base/FixedText.h"
#include "model/MXPiece.h"
#include "model/ScopedCLocale.h"

namespace vl {

namespace {

constexpr char kTab = '\t';
constexpr char kLineFeed = '\n';
constexpr int kCornerValues = 8;

bool EndsValue(char c) {
    return c == kTab || c == kLineFeed || c == '\0';
}

// Where the value of key begins on the line, or null when the key is
// absent or its value empty. A line without a TAB after its last field ends
// at its line feed: the search never runs into the next line.
const char* FindValue(const char* line, const char* key) {
    const std::size_t length = std::strlen(key);
    for (const char* field = line;;) {
        if (*field == kLineFeed || *field == '\0') return nullptr;
        // Compared only where a field starts, so a key's letters inside another value do not
        // match. In "fWidth=640" the value begins 6 + 1 characters on, at the 6. The first
        // matching field wins.
        if (std::strncmp(field, key, length) == 0) {
            // Without this test the value would start beyond the terminator.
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
    // strtoll skips TABs and line feeds as white space, so a value of blanks alone would otherwise
    // be read from whatever follows it. Such a value gives 0, not the absent default.
    if (*value != '-' && *value != '+' && (*value < '0' || *value > '9')) return 0;
    const long long v = std::strtoll(value, nullptr, 10);
    constexpr long long kMin = std::numeric_limits<int32_t>::min();
    constexpr long long kMax = std::numeric_limits<int32_t>::max();
    // Values out of range are limited, not wrapped: 3000000000 becomes 2147483647.
    return static_cast<int32_t>(v < kMin ? kMin : (v > kMax ? kMax : v));
}

// The number standing at text (no blanks skipped), or 0.0 when there is none
// or it is not finite; end receives where reading stopped.
double ReadNumberAt(const char* text, const char** end) {
    *end = text;
    // Keeps strtod, which also skips white space, from running into the next field or line. The
    // end stays at text, so the caller sees that nothing was consumed.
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
        // With a given end both digits must lie before it. With a null end the terminator guards
        // the reads: it is no hexadecimal digit, so p[2] is not touched. "%41" becomes 4 * 16 + 1
        // = 65, the letter A. A decoded TAB does not end the value, because only raw characters
        // are tested.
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

void ReadCorners(const char* line, DoubleQuad& corners) {
    const char* value = FindValue(line, "fCorners");
    if (!value) return;
    double numbers[kCornerValues];
    const char* p = value;
    // Reads eight numbers whatever the text holds: once the value ends, p stays put and the rest
    // become 0. Characters stuck to a number are skipped, so "1.5x" counts as 1.5. Without the key
    // the corners keep what they had.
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
    // A va_list cannot be used again after the measuring call, so the writing call needs its own
    // copy.
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length > 0) {
        const std::size_t start = out.size();
        // The extra character takes the terminator of vsnprintf and is cut off again below.
        out.resize(start + static_cast<std::size_t>(length) + 1);
        std::vsnprintf(out.data() + start, static_cast<std::size_t>(length) + 1, format, again);
        out.resize(start + static_cast<std::size_t>(length));
    }
    va_end(again);
}

}  // namespace

namespace piece_list {

// A line feed at the very end starts no further line, but an empty line in between counts:
// "a\nb\n" has 2 lines, "a\n\nb" has 3, and empty text has 0.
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

HostU16String DecodeValue(const char* begin, const char* end) {
    const HostString bytes = PercentDecode(begin, end);
    return DecodeUtf8(bytes.data(), bytes.data() + bytes.size());
}

void ParseLine(const char* line, MXPiece& record) {
    ScopedCLocale numbers;
    record.width = ReadInteger(line, "fWidth", 0);
    record.height = ReadInteger(line, "fHeight", 0);
    record.depth = ReadInteger(line, "fDepth", 0);
    record.layerID = ReadInteger(line, "fLayerID", 0);
    // Absent means -1 here, as 0 is a value the text can give.
    record.connectedTo = ReadInteger(line, "fConnectedTo", -1);
    record.aspectRatio = ReadDouble(line, "fAspectRatio", 0.0);
    record.exposure = ReadDouble(line, "fExposure", 0.0);
    record.aperture = ReadDouble(line, "fAperture", 0.0);
    record.isoValue = ReadDouble(line, "fISOValue", 0.0);

    const char* name = FindValue(line, "fFullName");
    if (!name) name = FindValue(line, "fName");
    StoreFixed(record.fullName, MXPiece::kFullNameCapacity, name ? DecodeValue(name) : HostU16String());

    if (const char* camera = FindValue(line, "fCameraID")) {
        // The camera ID is copied without percent-decoding and cut to leave room for the
        // terminator.
        std::size_t n = 0;
        while (n + 1 < MXPiece::kCameraIDCapacity && !EndsValue(camera[n])) ++n;
        std::memcpy(record.cameraID, camera, n);
        record.cameraID[n] = '\0';
    }
    ReadCorners(line, record.corners);
}

// The caller owns the returned array and must free it with delete[].
MXPiece* ParseText(const char* text, int32_t& count) {
    count = CountLines(text);
    if (count == 0) return nullptr;
    RecordArray records(new MXPiece[static_cast<std::size_t>(count)]);
    const char* line = text;
    for (int32_t i = 0; i < count; ++i) {
        ParseLine(line, records[i]);
        // strchr cannot fail here: CountLines counted a further line, so a line feed ends this
        // one.
        if (i + 1 < count) line = std::strchr(line, kLineFeed) + 1;
    }
    return records.release();
}

HostString BuildResultText(const MXPiece* records, int32_t count) {
    ScopedCLocale numbers;
    HostString text;
    for (int32_t i = 0; i < count; ++i) {
        const MXPiece& record = records[i];
        // Stands between records only; the TAB closes the corner field, and the last record has
        // neither.
        if (i > 0) text += "\t\n";
        AppendFormat(text, "fName=%s\tfUsed=%s\tfCorners=", record.Name().c_str(),
                     record.used ? "true" : "false");
        // The blank in the format keeps numbers apart even when one fills its six columns: the
        // corner (3.25, 100) is written as "  3.250 100.000".
        for (int k = 0; k < 4; ++k)
            AppendFormat(text, " %6.3f %6.3f", record.corners[k].x, record.corners[k].y);
    }
    return text;
}

}  // namespace piece_list

}  // namespace vl
