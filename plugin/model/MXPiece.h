// One parsed line of the host script's piece list: a layer of the host
// document with its size, exposure data, perspective link and first
// placement. The records are created on prepare and joined to canvas pieces
// by name on start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/HostMemory.h"
#include "geometry/DoubleQuad.h"

namespace vl {

class MXPiece : public THostObject {
public:
    // Capacities including the terminator.
    static constexpr std::size_t kFullNameCapacity = 300;
    static constexpr std::size_t kCameraIDCapacity = 300;

    MXPiece() = default;
    virtual ~MXPiece() = default;

    // The record's name: the full name after its last backslash (or slash),
    // in the narrow text form that also names the canvas pieces.
    HostString Name() const;

    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 8;
    int32_t layerID = 0;
    // Layer identifier of the piece this one is warped to; -1 for none.
    int32_t connectedTo = -1;
    double aspectRatio = 1.0;
    double exposure = 0.0;
    double aperture = 0.0;
    double isoValue = 0.0;
    char16_t fullName[kFullNameCapacity] = {};
    char cameraID[kCameraIDCapacity] = {};
    bool used = false;
    // As read: canvas coordinates; after start: full-size pixels.
    DoubleQuad corners;
};

// The records of one piece list (made with new[]), released unless handed on.
using RecordArray = std::unique_ptr<MXPiece[]>;

// The narrow text form of names (UTF-8, as the host's text conversion
// gives it). Unpaired surrogates become U+FFFD.
HostString NarrowName(const char16_t* text);
// Decodes the UTF-8 bytes [begin, end) into UTF-16: sequences of up to six
// bytes, code points above U+FFFF as surrogate pairs; code points above
// U+10FFFF, surrogates and malformed sequences (a stray or missing
// continuation byte, an overlong form) become U+FFFD, and decoding resumes at
// the byte that broke the sequence.
HostU16String DecodeUtf8(const char* begin, const char* end);
// The part of a path after its last "\" or "/".
const char16_t* LastPathComponent(const char16_t* path);
const char* LastPathComponent(const char* path);

}  // namespace vl
