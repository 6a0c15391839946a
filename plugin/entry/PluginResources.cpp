/*
 * Builds two binary resources, a property list and a scripting terminology, at compile time and
 * publishes them in one table. Both builders append to a ByteImage whose size is the write
 * position, so the order of the calls is the byte layout. Property list entries go through
 * Property, which measures each value once it is written, while the terminology is written field
 * by field. The table points into the two constant images, which have static storage, so its
 * pointers stay valid as long as the module is loaded.
 */
#include "entry/PluginResources.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "VLFilterRecord.h"

namespace vl {

namespace {

// Little-endian bytes written at compile time.
struct ByteImage {
    // Room for either image. The images are constants, so a write past the end stops the build
    // instead of corrupting memory; raise this if added entries no longer fit.
    static constexpr std::size_t kCapacity = 512;
    std::array<uint8_t, kCapacity> bytes{};
    std::size_t size = 0;

    // Keeps the low eight bits only, which lets U16 and U32 pass shifted values unmasked:
    // U16(0xB000) appends 00 B0.
    constexpr void U8(uint32_t value) { bytes[size++] = static_cast<uint8_t>(value); }
    constexpr void U16(uint32_t value) {
        U8(value);
        U8(value >> 8);
    }
    constexpr void U32(uint32_t value) {
        U16(value);
        U16(value >> 16);
    }
    constexpr void Bytes(std::string_view text) {
        for (char c : text) U8(static_cast<uint8_t>(c));
    }
    // A terminology string: uint16 length, then the bytes.
    constexpr void String(std::string_view text) {
        // The length counts the characters without a terminator, and no padding follows, so the
        // next field may begin at an odd offset.
        U16(static_cast<uint32_t>(text.size()));
        Bytes(text);
    }
    constexpr void PadTo4() {
        while (size % 4 != 0) U8(0);
    }
    // Overwrites four bytes already written and leaves size alone, so appending continues where it
    // was.
    constexpr void PatchU32(std::size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
};

constexpr std::string_view kPluginName = "VistaloomUI...";
constexpr std::string_view kHiddenCategory = "**Hidden**";
constexpr uint32_t kVersionMajor = 1;
constexpr uint32_t kVersionMinor = 0;
constexpr std::string_view kEntryPointName = kVLEntryPointName;
constexpr std::string_view kAlwaysEnabled = "true";
constexpr int32_t kMaximumDocumentSide = 2000000;
constexpr int kFilterCaseCount = 7;
constexpr uint32_t kFilterCaseInputHandling = 1;
constexpr uint32_t kFilterCaseOutputHandling = 1;
// Cases 1 and 4 (the flat image modes) keep 0x07; the others 0x0F.
constexpr uint32_t kFlatCaseFlags = 0x07;
constexpr uint32_t kLayeredCaseFlags = 0x0F;
constexpr uint32_t kScriptingClass = VL_FOURCC('V', 'L', 's', 't');
constexpr uint32_t kScriptingEvent = VL_FOURCC('V', 'L', 'u', 'i');
constexpr std::string_view kScriptingScope = "CorvaneVistaloomUI4SCRIPT";
constexpr int32_t kTerminologyVersion = 0;

// Appends one entry: vendor, key, value length, value, padding. The length is unknown until
// writeValue has run, so a zero holds its place and is patched afterwards.
template <class WriteValue>
constexpr void Property(ByteImage& image, uint32_t key, WriteValue writeValue) {
    image.U32(kVLVendorHost);
    image.U32(key);
    const std::size_t lengthAt = image.size;
    image.U32(0);
    const std::size_t valueAt = image.size;
    writeValue(image);
    // Must come before the padding, since the length covers the value alone: the 14 characters of
    // kPluginName give length 14, then two zero bytes bring the entry to a multiple of four.
    image.PatchU32(lengthAt, static_cast<uint32_t>(image.size - valueAt));
    image.PadTo4();
}

// Written ahead of the entries and not derived from them, so it has to change with the number of
// Property calls in BuildPropertyList.
constexpr int kPropertyCount = 9;

constexpr ByteImage BuildPropertyList() {
    ByteImage image;
    image.U32(vlPropertyListFormatVersion);
    image.U32(kPropertyCount);
    Property(image, kVLPropertyKind, [](ByteImage& v) { v.U32(kVLKindFilterModule); });
    Property(image, kVLPropertyName, [](ByteImage& v) { v.Bytes(kPluginName); });
    Property(image, kVLPropertyCategory, [](ByteImage& v) { v.Bytes(kHiddenCategory); });
    Property(image, kVLPropertyVersion, [](ByteImage& v) {
        v.U16(kVersionMajor);
        v.U16(kVersionMinor);
    });
    Property(image, kVLPropertyEntry64, [](ByteImage& v) { v.Bytes(kEntryPointName); });
    Property(image, kVLPropertyEnable, [](ByteImage& v) { v.Bytes(kAlwaysEnabled); });
    Property(image, kVLPropertyMaxSize, [](ByteImage& v) {
        v.U32(kMaximumDocumentSide);
        v.U32(kMaximumDocumentSide);
    });
    Property(image, kVLPropertyFilterCases, [](ByteImage& v) {
        for (int filterCase = 1; filterCase <= kFilterCaseCount; ++filterCase) {
            v.U8(kFilterCaseInputHandling);
            v.U8(kFilterCaseOutputHandling);
            v.U8(filterCase == 1 || filterCase == 4 ? kFlatCaseFlags : kLayeredCaseFlags);
            v.U8(0);
        }
    });
    // Ties the property list to the terminology: class and event must match those in
    // BuildTerminology, and the number must be the one the table gives that resource. The scope
    // has no length of its own; it ends where the property does, here 16 + 25 = 41 bytes, padded
    // to 44.
    Property(image, kVLPropertyTerminology, [](ByteImage& v) {
        v.U32(kTerminologyVersion);
        v.U32(kScriptingClass);
        v.U32(kScriptingEvent);
        v.U32(vlPropertyListResourceNumber);
        v.Bytes(kScriptingScope);
    });
    return image;
}

constexpr uint32_t kTypeNull = VL_FOURCC('n', 'u', 'l', 'l');
constexpr uint32_t kTypeImageReference = VL_FOURCC('#', 'I', 'm', 'R');
constexpr uint32_t kTypeRawData = VL_FOURCC('t', 'd', 't', 'a');
constexpr uint32_t kResultTextKey = VL_FOURCC('M', 'X', 'p', 'c');
constexpr uint32_t kDirectParameterFlags = 0xB000;

// The format is positional: each count is followed directly by what it counts, so a count and the
// fields after it have to change together.
constexpr ByteImage BuildTerminology() {
    ByteImage image;
    image.U16(vlTerminologyMajorVersion);
    image.U16(vlTerminologyMinorVersion);
    image.U16(0);  // language
    image.U16(0);  // script
    image.U16(1);  // suites
    image.String("VistaloomSuite");
    image.String("Vistaloom Suite");
    image.U32(kScriptingClass);
    image.U16(1);  // level
    image.U16(1);  // version
    image.U16(1);  // events
    image.String("VistaloomUI");
    image.String("Internal Vistaloom UI Plugin");
    image.U32(kScriptingClass);
    image.U32(kScriptingEvent);
    image.U32(kTypeNull);
    image.String("");
    image.U16(0);
    image.U32(kTypeImageReference);
    image.String("");
    image.U16(kDirectParameterFlags);
    image.U16(1);  // further parameters
    // The five writes from here form the single parameter counted just above.
    image.String("Bounds info");
    image.U32(kResultTextKey);
    image.U32(kTypeRawData);
    image.String("");
    image.U16(0);
    image.U16(0);  // classes
    image.U16(0);  // comparison operators
    image.U16(0);  // enumerations
    return image;
}

constexpr ByteImage kPropertyList = BuildPropertyList();
constexpr ByteImage kTerminology = BuildTerminology();

}  // namespace

// Passes the used size, not the capacity, so the unused tail of each image is not handed over. The
// declaration in the header gives this const array external linkage; without that include it would
// be local to this source.
const VLResource kShellResources[] = {
    {kVLResourcePropertyList, vlPropertyListResourceNumber, kPropertyList.bytes.data(),
     static_cast<uint32_t>(kPropertyList.size)},
    {kVLResourceTerminology, vlPropertyListResourceNumber, kTerminology.bytes.data(),
     static_cast<uint32_t>(kTerminology.size)},
    {0, 0, nullptr, 0},
};

}  // namespace vl
