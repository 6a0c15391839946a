/*
 * Keeps the values in an ordered map of variants and turns the map into a flat run of bytes and
 * back. Flatten writes the entries in ascending key order, so equal descriptors give equal bytes.
 * Unflatten takes the same layout from the front of a view and gives up at the first entry that is
 * cut short or has an unknown type.
 */
#include "HostDescriptor.h"

#include <cstring>

namespace vl::host {

namespace {

// Flattened form: per value, the key, a type byte and the value; an integer
// is four bytes, a string its length (four bytes) and its bytes. Numbers are
// in the machine's order: the bytes never leave the process.
constexpr char kIntegerType = 'i';
constexpr char kStringType = 's';

template <class T>
void Append(std::string& bytes, T value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Copies the value out with memcpy, since it may lie at an unaligned address, then moves the view
// past it. A view that is too short is left as it was.
template <class T>
bool Take(std::string_view& bytes, T& value) {
    if (bytes.size() < sizeof value) return false;
    std::memcpy(&value, bytes.data(), sizeof value);
    bytes.remove_prefix(sizeof value);
    return true;
}

}  // namespace

const std::string* HostDescriptor::String(uint32_t key) const {
    const auto found = values_.find(key);
    return found == values_.end() ? nullptr : std::get_if<std::string>(&found->second);
}

std::optional<int32_t> HostDescriptor::Integer(uint32_t key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    const int32_t* value = std::get_if<int32_t>(&found->second);
    return value ? std::optional<int32_t>(*value) : std::nullopt;
}

std::string HostDescriptor::Flatten() const {
    std::string bytes;
    for (const auto& [key, value] : values_) {
        Append(bytes, key);
        if (const int32_t* integer = std::get_if<int32_t>(&value)) {
            bytes += kIntegerType;
            Append(bytes, *integer);
        } else {
            const std::string& text = std::get<std::string>(value);
            bytes += kStringType;
            // The cast fixes the length field at four bytes whatever the width of size_t; the text
            // "abc" takes 4 + 1 + 4 + 3 = 12 bytes with its key and type.
            Append(bytes, uint32_t(text.size()));
            bytes += text;
        }
    }
    return bytes;
}

std::optional<HostDescriptor> HostDescriptor::Unflatten(std::string_view bytes) {
    HostDescriptor descriptor;
    // No bytes at all give an empty descriptor, and a repeated key keeps its last value.
    while (!bytes.empty()) {
        uint32_t key = 0;
        char type = 0;
        if (!Take(bytes, key) || !Take(bytes, type)) return std::nullopt;
        if (type == kIntegerType) {
            int32_t value = 0;
            if (!Take(bytes, value)) return std::nullopt;
            descriptor.PutInteger(key, value);
        } else if (type == kStringType) {
            uint32_t length = 0;
            // A length of 10 with 3 bytes left must fail here, because substr would quietly return
            // the shorter text.
            if (!Take(bytes, length) || bytes.size() < length) return std::nullopt;
            descriptor.PutString(key, std::string(bytes.substr(0, length)));
            bytes.remove_prefix(length);
        } else {
            return std::nullopt;
        }
    }
    return descriptor;
}

}  // namespace vl::host
