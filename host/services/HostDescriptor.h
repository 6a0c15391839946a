// A descriptor: keyed values (integers and strings) under four-character
// keys, as the host script and the plug-in exchange them. It travels between
// them in a handle, flattened by Flatten and rebuilt by Unflatten.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vl::host {

class HostDescriptor {
public:
    bool HasKey(uint32_t key) const { return values_.count(key) != 0; }
    // The value under key when it is of that type; none otherwise.
    const std::string* String(uint32_t key) const;
    std::optional<int32_t> Integer(uint32_t key) const;

    // Sets the value under key, replacing any value of either type.
    void PutInteger(uint32_t key, int32_t value) { values_[key] = value; }
    void PutString(uint32_t key, std::string value) { values_[key] = std::move(value); }

    // The bytes of the descriptor, and the descriptor back from such bytes
    // (none when they are not a whole flattened descriptor).
    std::string Flatten() const;
    static std::optional<HostDescriptor> Unflatten(std::string_view bytes);

    bool operator==(const HostDescriptor&) const = default;

private:
    std::map<uint32_t, std::variant<int32_t, std::string>> values_;
};

// The key of four characters, the first in the highest byte ('EmMx').
constexpr uint32_t FourCharCode(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

}  // namespace vl::host
