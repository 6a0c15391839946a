// A Qt picture as the plug-in holds it, for the benchmarks that read photos.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstring>

#include "base/HostMemory.h"
#include "raster/TColorRaster.h"

namespace vl::bench {

// B, G, R, A bytes, i.e. Qt's ARGB32; null for a null picture.
inline HostPtr<TColorRaster> ToRaster(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) return {};
    HostPtr<TColorRaster> raster(new TColorRaster({0, 0, image.width(), image.height()}));
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(raster->PixelAddress(0, y), image.constScanLine(y),
                    static_cast<std::size_t>(image.width()) * 4);
    return raster;
}

}  // namespace vl::bench
