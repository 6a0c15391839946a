/*
 * Runs the plug-in in this process on three photos and reports what each run returned and left
 * unreleased. The constructor loads the photos once into a document that all runs share, while Run
 * makes a new plug-in library, services and script each time, so its counts belong to that run
 * alone. A test environment registered here supplies the QApplication and must be set up before a
 * session runs.
 */
#include "HillSession.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <vector>

#include "app/HostScript.h"
#include "app/PhotoLoader.h"
#include "app/PluginLibrary.h"
#include "app/PluginRun.h"
#include "dialogs/DialogManager.h"
#include "dialogs/DialogSuites.h"
#include "services/HostDocument.h"
#include "services/HostServices.h"

namespace vl::host {

namespace {

constexpr const char* kHillPhotos[] = {"1.JPG", "2.JPG", "3.JPG"};

class QtEnvironment : public testing::Environment {
public:
    void SetUp() override {
        // The final 0 keeps a platform already set in the environment. Qt reads the variable while
        // QApplication is constructed, so it has to be set first.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        application_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { application_.reset(); }

private:
    // QApplication keeps referring to argc and argv for its whole life, so they are members rather
    // than locals of SetUp.
    int argc_ = 1;
    char name_[24] = "test_reliability";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};

// Registered during static initialization, before the tests start; GoogleTest takes ownership and
// deletes the environment.
[[maybe_unused]] testing::Environment* const gQt = testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

HillSession::HillSession(const std::filesystem::path& photoFolder)
    : document_(std::make_unique<HostDocument>()) {
    const PluginLibrary plugin(VISTALOOM_PLUGIN_PATH);
    const PhotoLimits limits{plugin.Properties().maxWidth, plugin.Properties().maxHeight};
    std::vector<PiecePhoto> photos;
    for (const char* name : kHillPhotos) {
        const std::string path = (photoFolder / name).string();
        const int layer = LoadPhoto(path, limits, *document_);
        photos.push_back({document_->LayerWidth(layer), document_->LayerHeight(layer), layer + 1, path});
    }
    pieceList_ = BuildPieceList(photos);
    folder_ = PercentEncode(photoFolder.string());
}

// Defined here because destroying the unique_ptr needs the complete HostDocument, which the header
// only declares.
HillSession::~HillSession() = default;

SessionOutcome HillSession::Run(std::uint64_t failAt, const std::string& composition) const {
    PluginLibrary plugin(VISTALOOM_PLUGIN_PATH);
    HostServices services;
    RegisterDialogSuites(services.Registry());
    const VLPluginRef pluginRef = &plugin;
    DialogManager::Instance().RegisterPlugin(pluginRef, plugin.Resources());
    services.SetDocument(document_.get());

    HostScript script;
    script.pieceList = pieceList_;
    script.folderPath = folder_;
    if (!composition.empty()) script.composition = PercentEncode(composition);

    SessionOutcome outcome;
    {
        PluginRun run(plugin, services, pluginRef);
        services.Buffers().FailRequest(failAt);
        // Unattended alerts are answered at once and printed on stderr.
        testing::internal::CaptureStderr();
        const RunOutcome ran = run.Run(script);
        outcome.alerts = testing::internal::GetCapturedStderr();
        // Lifts the refusal before the PluginRun is destroyed at the end of this block, so that it
        // covers the run alone.
        services.Buffers().FailRequest(0);
        outcome.result = ran.result;
        outcome.resultText = ran.resultText;
    }
    DialogManager::Instance().UnregisterPlugin(pluginRef);
    // Read once the PluginRun is gone, while services still exists to be asked.
    outcome.requests = services.Buffers().Requests();
    outcome.liveBlocks = services.Buffers().LiveBlocks();
    outcome.outstandingSuites = services.Registry().Outstanding();
    return outcome;
}

}  // namespace vl::host
