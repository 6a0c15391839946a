// Host strings, the progress text they carry, and the conversion of UTF-16
// names to the system's narrow form (UTF-8).
#include <string>

#include "HostServices.h"

namespace vl::host {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

bool IsHighSurrogate(uint16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(uint16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The code's size picks the sequence length; the lead byte takes the top bits and each later byte
// six more, so 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// Null text is accepted only with length 0, which makes an empty string. The result is nulled
// before the services are looked up, so a failure there leaves no stale handle.
VLErr MakeString(const char* text, size_t length, VLZString* string) {
    if (!string || (!text && length != 0)) return vlParamErr;
    *string = nullptr;
    HostServices* services = HostServices::Current();
    if (!services) return vlParamErr;
    *string = services->NewString(length == 0 ? std::string() : std::string(text, length));
    return *string ? vlNoErr : vlMemFullErr;
}

// Releasing null succeeds even without current services; a handle they do not accept gives
// vlParamErr.
VLErr ReleaseString(VLZString string) {
    if (!string) return vlNoErr;
    HostServices* services = HostServices::Current();
    return services && services->ReleaseString(string) ? vlNoErr : vlParamErr;
}

VLErr ShowProgressText(VLZString text) {
    HostServices* services = HostServices::Current();
    const std::string* value = services ? services->FindString(text) : nullptr;
    if (!value) return vlParamErr;
    services->Progress().Show(*value);
    return vlNoErr;
}

// Takes only a null reserved and a done of 1, then clears the progress by showing an empty text.
VLErr ProgressDone(const void* reserved, int32_t done) {
    HostServices* services = HostServices::Current();
    if (!services || reserved || done != 1) return vlParamErr;
    services->Progress().Show("");
    return vlNoErr;
}

// A null buffer with capacity 0 asks for the length alone. The length leaves out the terminator
// and is set before the capacity check, so a caller whose buffer is too small still learns the
// size.
VLErr ConvertToNarrow(const uint16_t* text, char* buffer, int32_t capacity, int32_t* length) {
    if (!text || capacity < 0 || (!buffer && capacity != 0)) return vlParamErr;
    std::string narrow = Utf16ToUtf8(text);
    if (length) *length = int32_t(narrow.size());
    if (!buffer) return vlNoErr;
    if (narrow.size() + 1 > std::size_t(capacity)) {
        // The text is not cut to fit, which could split a multi-byte character.
        if (capacity > 0) buffer[0] = '\0';
        return vlParamErr;
    }
    narrow.copy(buffer, narrow.size());
    buffer[narrow.size()] = '\0';
    return vlNoErr;
}

const VLZStringSuite kZStringSuite = {MakeString, ReleaseString};
const VLProgressSuite kProgressSuite = {ShowProgressText, ProgressDone};
const VLTextSuite kTextSuite = {ConvertToNarrow};

}  // namespace

std::string Utf16ToUtf8(const uint16_t* text) {
    std::string out;
    for (const uint16_t* unit = text; *unit; ++unit) {
        char32_t code = *unit;
        // After the last unit, unit[1] is the terminator, which is no low surrogate, so a trailing
        // high one becomes the replacement character.
        if (IsHighSurrogate(*unit) && IsLowSurrogate(unit[1])) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((char32_t(*unit) - 0xD800) << 10) + (char32_t(unit[1]) - 0xDC00);
            ++unit;
        } else if (IsHighSurrogate(*unit) || IsLowSurrogate(*unit)) {
            code = kReplacementCharacter;
        }
        AppendUtf8(out, code);
    }
    return out;
}

const VLZStringSuite& ZStringSuite() {
    return kZStringSuite;
}
const VLProgressSuite& ProgressSuite() {
    return kProgressSuite;
}
const VLTextSuite& TextSuite() {
    return kTextSuite;
}

}  // namespace vl::host
