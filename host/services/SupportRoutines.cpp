// The support routines the plug-in imports from its host program: dialog
// readiness, localised texts and the keyboard stand-in. Exported by the
// vistaloom executable (and by test programs that load the plug-in).
#include <cstring>
#include <string_view>

#include "KeyQueue.h"
#include "VLSupport.h"

namespace {

constexpr std::string_view kKeyPrefix = "$$$/";

// This host has no translations: a key's text is its default after "=".
std::string_view LocalizedText(const char* key) {
    const std::string_view text(key);
    if (text.substr(0, kKeyPrefix.size()) != kKeyPrefix) return text;
    const std::size_t equals = text.find('=');
    return equals == std::string_view::npos ? std::string_view() : text.substr(equals + 1);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) VLErr InitializePILorvexDialogs(const VLBasicSuite* basicSuite) {
    return basicSuite ? vlNoErr : vlParamErr;
}

__attribute__((visibility("default"))) int32_t PIQuickZToCStringLen(const char* key) {
    return key ? int32_t(LocalizedText(key).size()) : 0;
}

__attribute__((visibility("default"))) VLErr PIQuickZToCString(const char* key, char* buffer,
                                                               int32_t capacity) {
    if (!key || !buffer || capacity < 0) return vlParamErr;
    const std::string_view text = LocalizedText(key);
    if (text.size() + 1 > std::size_t(capacity)) {
        if (capacity > 0) buffer[0] = '\0';
        return vlParamErr;
    }
    // An empty text may have no data pointer at all.
    if (!text.empty()) std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return vlNoErr;
}

__attribute__((visibility("default"))) int32_t VLIsKeyDown(int32_t key) {
    return vl::host::KeyQueue::Instance().IsKeyDown(key) ? 1 : 0;
}

__attribute__((visibility("default"))) int32_t VLPeekKeyMessage(int32_t* key) {
    const auto message = vl::host::KeyQueue::Instance().Peek();
    if (!message) return 0;
    if (key) *key = message->key;
    return 1;
}

__attribute__((visibility("default"))) int32_t VLRemoveKeyMessage(void) {
    return vl::host::KeyQueue::Instance().RemoveFront() ? 1 : 0;
}

}  // extern "C"
