// Photos come from anywhere: whatever the file holds, reading it as a layer
// ends with the layer or with a PhotoError naming the file, never reads or
// writes outside the decoded picture and the layer's planes, and allocates
// nothing big for a header that promises more than the limits allow.
//
// Input: one byte choosing the file's extension (what the refusal message
// names), then the file's bytes.
#include <unistd.h>

#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/PhotoLoader.h"
#include "services/HostDocument.h"

namespace {

constexpr const char* kExtensions[] = {".jpg", ".png", ".tif", ".dat"};
// Small limits keep each input quick; the checks against them are the same.
constexpr vl::host::PhotoLimits kLimits{4096, 4096};

// The image readers' warnings about each damaged input only cost time.
[[maybe_unused]] const QtMessageHandler kQuiet =
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

const std::string& InputPath(std::size_t extension) {
    static std::string paths[std::size(kExtensions)];
    std::string& path = paths[extension];
    if (path.empty())
        path = "/dev/shm/vistaloom-photo-fuzz-" + std::to_string(getpid()) + kExtensions[extension];
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string& path = InputPath(data[0] % std::size(kExtensions));
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    }
    vl::host::HostDocument document;
    try {
        const int layer = vl::host::LoadPhoto(path, kLimits, document);
        if (document.LayerWidth(layer) <= 0 || document.LayerHeight(layer) <= 0 ||
            document.LayerWidth(layer) > kLimits.maxWidth ||
            document.LayerHeight(layer) > kLimits.maxHeight) {
            std::fprintf(stderr, "fuzz: a layer of %d x %d was made\n", document.LayerWidth(layer),
                         document.LayerHeight(layer));
            std::abort();
        }
    } catch (const vl::host::PhotoError&) {
    }
    std::remove(path.c_str());
    return 0;
}
