#include "HostScript.h"

namespace vl::host {

namespace {

bool PassesUnencoded(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
}

}  // namespace

std::string PercentEncode(std::string_view bytes) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(bytes.size());
    for (const char c : bytes) {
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
    if (separator == 0) return "/";
    return std::string(absolutePath.substr(0, separator));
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

}  // namespace vl::host
