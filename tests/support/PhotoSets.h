// The real photo sets beside the checkout (VISTALOOM_PHOTOS_DIR), as tests
// read them: a set's photos in name order, and a photo decoded the way the
// host hands a layer to the plug-in. Tests skip when a set is absent.
#pragma once

#include <QImage>
#include <QStringList>
#include <filesystem>
#include <vector>

#include "base/HostMemory.h"
#include "raster/TColorRaster.h"

namespace vl::test {

// The photos (JPEG files, any case of the extension) of the named set in
// name order; empty when the folder is absent.
std::vector<std::filesystem::path> PhotoSet(const char* name);

// The same photos as command-line arguments.
QStringList PhotoSetArguments(const char* name);

// The photo as the plug-in holds a layer: bytes blue, green, red, alpha,
// turned upright as its orientation says; null when it cannot be read.
HostPtr<TColorRaster> ReadPhoto(const std::filesystem::path& path);

// The same pixels as a picture of Qt's ARGB32 format (null when unreadable),
// for tests that keep a photo beyond one test (host memory may not).
QImage ReadPhotoImage(const std::filesystem::path& path);

}  // namespace vl::test
