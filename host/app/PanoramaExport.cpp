#include "app/PanoramaExport.h"

#include <QEventLoop>
#include <exception>
#include <thread>

#include "app/CompositeWriter.h"
#include "app/StepProgress.h"

namespace vl::host {

void ExportPanorama(const HostDocument& document, const std::vector<PlacedPhoto>& placed,
                    const std::string& path, const CompositeOptions& options, bool inWindow) {
    StepProgress progress(inWindow, QStringLiteral("Writing the panorama"), 0);
    progress.Set(0, "Writing panorama '" + path + "'...");
    if (inWindow) {
        // The document and the placements are only read while the worker runs.
        std::exception_ptr failure;
        QEventLoop loop;
        std::thread worker([&] {
            try {
                WriteComposite(document, placed, path, options);
            } catch (...) {
                failure = std::current_exception();
            }
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        worker.join();
        if (failure) std::rethrow_exception(failure);
    } else {
        WriteComposite(document, placed, path, options);
    }
    progress.Finish("wrote panorama '" + path + "'");
}

}  // namespace vl::host
