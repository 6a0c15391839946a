// Decodes photos (JPEG, PNG, TIFF; 8 bits per channel; EXIF orientation
// applied) into layers of the host document.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "services/HostDocument.h"

namespace vl::host {

// A photo that cannot be used; the message reads
// "cannot read photo 'PATH': REASON". A photo that memory could not hold
// is the machine's failure, not the photo's.
class PhotoError : public std::runtime_error {
public:
    enum class Cause { kPhoto, kOutOfMemory };
    PhotoError(const std::string& path, const std::string& reason, Cause cause = Cause::kPhoto);
    bool OutOfMemory() const { return cause_ == Cause::kOutOfMemory; }

private:
    Cause cause_;
};

// The largest photo accepted, as the plug-in states it.
struct PhotoLimits {
    int32_t maxWidth = 0;
    int32_t maxHeight = 0;
};

// The file names of the photos LoadPhoto reads, as file dialogs filter them
// (which ignore case: 1.JPG matches too).
inline constexpr char kPhotoNamePatterns[] = "*.jpg *.jpeg *.png *.tif *.tiff";

// Beyond this many pixels a photo is refused whatever the plug-in accepts:
// its header is taken as damaged or hostile rather than decoded.
inline constexpr int64_t kMaxPhotoPixels = 250'000'000;

// Keeps the image libraries' own lines off standard error (libtiff prints
// "name: Sorry, can not handle ..." before the program's message): a photo
// that cannot be read is reported once, by PhotoError, naming the file.
// Call once, before the first photo is read.
void SilenceImageLibraries();

// A photo's size once its orientation is applied.
struct PhotoSize {
    int32_t width = 0;
    int32_t height = 0;
};

// Everything about the photo at path that its header tells, checked without
// decoding a pixel: that it is a JPEG, PNG or TIFF file of 8 bits per
// channel within both limits. Returns its size; throws PhotoError.
PhotoSize CheckPhoto(const std::string& path, const PhotoLimits& limits);

// Reads the photo at path into a new layer of document, named by the path's
// file name, with a transparency channel when the photo has alpha. The
// header is checked (CheckPhoto) before any pixel is decoded. Returns the
// layer's index; throws PhotoError and leaves the document unchanged on
// failure.
int LoadPhoto(const std::string& path, const PhotoLimits& limits, HostDocument& document);

// Called on the calling thread before the layer of photo index (0 for the
// first) is added; false stops the loading.
using LoadProgress = std::function<bool(int index)>;

// LoadPhoto for every path in turn, the decoding spread over up to threads
// threads (0: one per core): the layers are the same, byte for byte, and in
// the same order, their indices appended to layers; only a few decoded
// photos wait at any time. Returns false when progress stopped it. On
// failure it throws the error of the first photo in order that failed, the
// photos before it added as LoadPhoto would have added them.
bool LoadPhotosInOrder(const std::vector<std::string>& paths, const PhotoLimits& limits,
                       HostDocument& document, std::vector<int>& layers, const LoadProgress& progress = {},
                       int threads = 0);

}  // namespace vl::host
