/*
 * Turns photos and paths into the text the plug-in parses, and reads such text back for checking.
 * BuildPieceList joins fields with tabs and lines with line feeds, which is unambiguous only
 * because PercentEncode keeps both out of the paths. ReadPieceListEntries goes the other way: it
 * cuts the text into lines, finds each field by its key, and decodes names before taking their
 * last part. The functions share no state and can be called in any order.
 */
#include "HostScript.h"

#include <charconv>
#include <optional>

namespace vl::host {

namespace {

bool PassesUnencoded(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
}

// Returns -1 for a character that is no hexadecimal digit, which PercentDecode tests before it
// combines two digits.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%" and two hexadecimal digits become their byte; anything else stays.
std::string PercentDecode(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a cut-off "%4" at the end is copied as it
        // stands, while "%41" becomes "A".
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            decoded += char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// The value of the field "key=VALUE" on a piece-list line; none when the
// line has no such field or its value is empty (as the plug-in reads it).
std::optional<std::string_view> FieldValue(std::string_view line, std::string_view key) {
    for (std::size_t field = 0; field < line.size();) {
        std::size_t fieldEnd = line.find('\t', field);
        if (fieldEnd == std::string_view::npos) fieldEnd = line.size();
        const std::string_view text = line.substr(field, fieldEnd - field);
        // Requiring "=" right after the key keeps a longer field name with the same beginning from
        // matching. The first field with the key decides, even when its value is empty.
        if (text.size() > key.size() && text.substr(0, key.size()) == key && text[key.size()] == '=')
            return text.size() > key.size() + 1 ? std::optional(text.substr(key.size() + 1)) : std::nullopt;
        // Steps over the tab; after the last field this lands past the end of the line and ends
        // the loop.
        field = fieldEnd + 1;
    }
    return std::nullopt;
}

// An integer field as the plug-in reads it: blanks skipped, then digits
// with an optional sign; no number reads as 0.
std::optional<int64_t> IntegerValue(std::string_view line, std::string_view key) {
    std::optional<std::string_view> value = FieldValue(line, key);
    if (!value) return std::nullopt;
    while (!value->empty() && value->front() == ' ') value->remove_prefix(1);
    // std::from_chars accepts a minus sign but no plus sign, so the plus is removed here.
    if (!value->empty() && value->front() == '+') value->remove_prefix(1);
    int64_t number = 0;
    // The result is left unchecked on purpose of the 0 above: text that is no number, or one too
    // large for 64 bits, leaves it unchanged. Characters after the digits are ignored, so "12px"
    // reads as 12.
    std::from_chars(value->data(), value->data() + value->size(), number);
    return number;
}

}  // namespace

std::string PercentEncode(std::string_view bytes) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(bytes.size());
    for (const char c : bytes) {
        // A plain char may be signed; without the cast a byte such as 0xE9 could shift to a
        // negative index instead of giving "%E9".
        const auto byte = static_cast<unsigned char>(c);
        if (PassesUnencoded(byte)) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHexDigits[byte >> 4];
            encoded += kHexDigits[byte & 0x0F];
        }
    }
    return encoded;
}

std::string FileNameOf(std::string_view path) {
    const std::size_t separator = path.find_last_of("/\\");
    return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

std::string FolderOf(std::string_view absolutePath) {
    const std::size_t separator = absolutePath.find_last_of('/');
    if (separator == std::string_view::npos) return {};
    // The root needs its own case, as cutting before the "/" of "/a.jpg" would leave an empty
    // string, the result for a path without a folder.
    if (separator == 0) return "/";
    return std::string(absolutePath.substr(0, separator));
}

std::vector<PieceListEntry> ReadPieceListEntries(std::string_view pieceList) {
    std::vector<PieceListEntry> entries;
    std::size_t start = 0;
    while (start < pieceList.size()) {
        std::size_t end = pieceList.find('\n', start);
        if (end == std::string_view::npos) end = pieceList.size();
        const std::string_view line = pieceList.substr(start, end - start);
        PieceListEntry entry;
        // The plug-in takes the name from fName when fFullName is absent.
        std::optional<std::string_view> name = FieldValue(line, "fFullName");
        if (!name) name = FieldValue(line, "fName");
        if (name) entry.name = FileNameOf(PercentDecode(*name));
        entry.width = IntegerValue(line, "fWidth");
        entry.height = IntegerValue(line, "fHeight");
        entries.push_back(std::move(entry));
        // After a final line feed start equals the size and the loop ends; an empty line between
        // others still yields an entry, with no name or sizes.
        start = end + 1;
    }
    return entries;
}

std::string BuildPieceList(const std::vector<PiecePhoto>& photos) {
    std::string text;
    for (const PiecePhoto& photo : photos) {
        if (!text.empty()) text += '\n';
        // No first placement: not connected to any layer, the photo starts in the strip.
        text += "fWidth=" + std::to_string(photo.width) + "\tfHeight=" + std::to_string(photo.height) +
                "\tfDepth=8\tfLayerID=" + std::to_string(photo.layerId) +
                "\tfConnectedTo=-1\tfFullName=" + PercentEncode(photo.absolutePath) + '\t';
    }
    return text;
}

// Each step halves the side, rounding down, until it fits or the last level is reached. A side of
// 5000 goes through 2500 and 1250 to 625, giving 3; with only 3 levels it stops at 2.
int32_t ReadReduction(int32_t largestSide, int32_t levels) {
    int32_t reduction = 0;
    while ((largestSide >> reduction) > kLargestReadSide && reduction < levels - 1) ++reduction;
    return reduction;
}

}  // namespace vl::host
