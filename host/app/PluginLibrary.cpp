/*
 * Loads a plug-in's shared library and accepts it only when its resource table holds a valid
 * property list naming an exported entry point. The constructor goes from dlopen to the resource
 * table, through ParsePropertyList, to the entry point's symbol, and each step needs the result of
 * the one before. ParsePropertyList walks the records with ByteReader, which turns short input
 * into a PluginError. The resource and entry pointers lead into the loaded library, so they must
 * not be used after the PluginLibrary is destroyed.
 */
#include "app/PluginLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vl::host {

namespace {

constexpr char kPluginFileName[] = "libvistaloom.so";

// Little-endian reader over the resource bytes; every read is bounds-checked.
class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint32_t U32() {
        Need(4);
        uint32_t value = 0;
        // Each byte is widened before the shift; the bytes 10 02 00 00 (hex) give 0x210, or 528.
        for (int i = 0; i < 4; ++i) value |= uint32_t(bytes_[at_ + i]) << (8 * i);
        at_ += 4;
        return value;
    }
    // Returns a view into the caller's bytes, valid only as long as they are.
    std::span<const uint8_t> Take(std::size_t count) {
        Need(count);
        auto part = bytes_.subspan(at_, count);
        at_ += count;
        return part;
    }
    // Rounds up to a multiple of 4 from the start of the list, so 13 becomes 16. The cap at the
    // end accepts a last value without padding and keeps at_ within the size, as Need requires.
    void SkipPadding() { at_ = std::min(bytes_.size(), (at_ + 3) / 4 * 4); }

private:
    void Need(std::size_t count) const {
        // Compares with what is left instead of adding to at_, so that a huge count cannot wrap
        // around.
        if (count > bytes_.size() - at_) throw PluginError("property list ends early");
    }
    std::span<const uint8_t> bytes_;
    std::size_t at_ = 0;
};

std::string Text(std::span<const uint8_t> value) {
    return std::string(value.begin(), value.end());
}

uint32_t U32At(std::span<const uint8_t> value, std::size_t at) {
    // subspan must not start past the end. With the cap, offset 4 in a 2-byte value gives an empty
    // span, and U32 throws.
    ByteReader reader(value.subspan(std::min(at, value.size())));
    return reader.U32();
}

}  // namespace

PluginProperties ParsePropertyList(std::span<const uint8_t> bytes) {
    ByteReader reader(bytes);
    if (reader.U32() != uint32_t(vlPropertyListFormatVersion))
        throw PluginError("unknown property list format");
    const uint32_t count = reader.U32();
    PluginProperties properties;
    bool filterKind = false;
    bool hasVersion = false;
    // Nothing is allocated from count, so a count that is too large just runs into the reader's
    // error.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t vendor = reader.U32();
        const uint32_t key = reader.U32();
        // The length comes first, then that many bytes. Value and padding are consumed before the
        // vendor test, so a skipped record still leaves the reader at the next one.
        const auto value = reader.Take(reader.U32());
        reader.SkipPadding();
        if (vendor != kVLVendorHost) continue;
        // A repeated key replaces the earlier value, and unknown keys are ignored.
        switch (key) {
            case kVLPropertyKind:
                filterKind = U32At(value, 0) == kVLKindFilterModule;
                break;
            case kVLPropertyName:
                properties.name = Text(value);
                break;
            case kVLPropertyCategory:
                properties.category = Text(value);
                break;
            case kVLPropertyEntry64:
                properties.entryPoint = Text(value);
                break;
            case kVLPropertyVersion: {
                const uint32_t version = U32At(value, 0);
                // The low half is the major version, the high half the minor: 0x00020001 is 1.2.
                properties.versionMajor = uint16_t(version & 0xFFFF);
                properties.versionMinor = uint16_t(version >> 16);
                hasVersion = true;
                break;
            }
            case kVLPropertyMaxSize:
                properties.maxWidth = int32_t(U32At(value, 0));
                properties.maxHeight = int32_t(U32At(value, 4));
                break;
            default:
                break;
        }
    }
    // Checked after the loop, so the records may come in any order and a missing kind fails like a
    // wrong one.
    if (!filterKind) throw PluginError("not a filter module");
    if (!hasVersion) throw PluginError("no version in the property list");
    if (properties.entryPoint.empty()) throw PluginError("no x86-64 entry point in the property list");
    return properties;
}

PluginLibrary::PluginLibrary(const std::string& path) : path_(path) {
    const std::string where = "cannot load plug-in '" + path + "': ";
    // RTLD_NOW makes an unresolved function fail here, not in a later call; RTLD_LOCAL keeps the
    // plug-in's symbols from libraries loaded afterwards.
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) throw PluginError(where + dlerror());
    try {
        resources_ = static_cast<const VLResource*>(dlsym(library_, kVLResourceTableSymbol));
        if (resources_ == nullptr) throw PluginError("no resource table");
        const VLResource* list =
            VLFindResource(resources_, kVLResourcePropertyList, vlPropertyListResourceNumber);
        if (list == nullptr) throw PluginError("no property list");
        properties_ = ParsePropertyList({static_cast<const uint8_t*>(list->data), list->size});
        entry_ = reinterpret_cast<VLPluginEntryProc>(dlsym(library_, properties_.entryPoint.c_str()));
        if (entry_ == nullptr) throw PluginError("entry point '" + properties_.entryPoint + "' not exported");
    } catch (const PluginError& error) {
        // The destructor does not run when a constructor throws, so the library is closed here.
        // The path is put in front of the message at the same point.
        dlclose(library_);
        throw PluginError(where + error.what());
    }
}

PluginLibrary::~PluginLibrary() {
    dlclose(library_);
}

std::string PluginLibrary::DefaultPath() {
    // A variable that is set but empty counts as unset. A given path is returned without checking
    // that it exists.
    if (const char* variable = std::getenv("VISTALOOM_PLUGIN"); variable && *variable) return variable;
    std::error_code error;
    // The link names the running executable, so the result does not depend on the working
    // directory.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return kPluginFileName;  // dlopen's own search
    const auto folder = program.parent_path();
    const auto beside = folder / kPluginFileName;
    if (std::filesystem::exists(beside, error)) return beside.string();
    // The installed place; when it is missing too, the message names it.
    return (folder / VISTALOOM_PLUGIN_FROM_PROGRAM / kPluginFileName).lexically_normal().string();
}

}  // namespace vl::host
