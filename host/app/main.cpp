// The vistaloom program: photos become layers of the host document, the
// plug-in is loaded and run through prepare, start and finish as the host
// would, and after OK the result text and the finished panorama are written.
//
// Exit status: 0 OK; 1 the dialog was closed without OK, or a dialog or the
// panorama's write was cancelled; 2 bad usage: the command line or a file it
// names cannot be used, found before the plug-in's run begins (nothing is
// loaded, nothing written); 3 any other failure. Every message names the file
// and the problem.
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VLResources.h"
#include "VLTypes.h"
#include "app/CommandLine.h"
#include "app/CompositeWriter.h"
#include "app/HostScript.h"
#include "app/InputsAndOutputs.h"
#include "app/OutputFile.h"
#include "app/PanoramaExport.h"
#include "app/PanoramaSaveDialog.h"
#include "app/PhotoChooser.h"
#include "app/PhotoLoader.h"
#include "app/PluginLibrary.h"
#include "app/PluginRun.h"
#include "app/ResultText.h"
#include "app/SaveOnOk.h"
#include "app/ScreenshotFile.h"
#include "app/StepProgress.h"
#include "app/TextFiles.h"
#include "app/WorkerThreads.h"
#include "dialogs/DialogManager.h"
#include "dialogs/DialogSuites.h"
#include "dialogs/DialogTemplate.h"
#include "dialogs/UnattendedDriver.h"
#include "services/HostDocument.h"
#include "services/HostServices.h"
#include "services/ProgressLine.h"
#include "services/Watchdog.h"

namespace vl::host {

namespace {

enum ExitStatus { kExitOk = 0, kExitCancelled = 1, kExitUsage = 2, kExitFailure = 3 };

// Threads Qt may start outside its pool (a display connection's reader).
constexpr int kThreadsKeptForQt = 1;
// Threads of Qt's pool: its picture conversions need no more to be quick.
constexpr int kPoolThreads = 4;
constexpr char kNoThreads[] = "cannot start a thread (at the limit of processes or memory)";
// An unattended run that shows no sign of work for this long has stalled:
// far longer than any step of a real run takes between two signs.
constexpr std::chrono::minutes kStallLimit{10};
constexpr char kStalled[] =
    "vistaloom: the run made no progress for 10 minutes (at the limit of threads or memory?); stopped\n";

// Allocations from this size on are mapped afresh (the most the allocator
// allows), and freed memory is handed back to the system only beyond the
// other: see KeepFreedMemory.
constexpr int kMappedAllocationBytes = 32 << 20;
constexpr int kKeptFreeBytes = 1 << 30;

// An unattended run ends once its results are written: the memory its steps
// free is better kept for the next step's buffers than handed back to the
// system and faulted in again page by page. (A window stays open for
// long: it keeps the allocator's own balance.)
void KeepFreedMemory() {
    mallopt(M_MMAP_THRESHOLD, kMappedAllocationBytes);
    mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
}

// The watchdog's end of a stalled run, from its signal handler.
void EndStalledRun() {
    OutputFile::RemoveTemporaryFiles();
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kStalled, sizeof kStalled - 1);
    ::_exit(kExitFailure);
}

// A window run started from the desktop has no terminal to read messages
// on: they are shown in a message window too.
int Fail(int status, const std::string& message, bool inWindow = false) {
    ProgressLine& progress = ProgressLine::StandardError();
    progress.End();
    progress.Print("vistaloom: " + message);
    if (status == kExitUsage) progress.Print("Try 'vistaloom --help' for the options.");
    if (inWindow)
        QMessageBox::critical(nullptr, QStringLiteral("Vistaloom"), QString::fromStdString(message));
    return status;
}

std::string Counted(std::size_t count, const char* thing) {
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

std::string Absolute(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
}

// What keeps an input file from being read, without opening it: a FIFO or a
// device would make the read wait or never end.
std::optional<std::string> InputProblem(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return errno == ENOENT ? "no such file" : std::strerror(errno);
    if (S_ISDIR(status.st_mode)) return "it is a folder";
    if (!S_ISREG(status.st_mode)) return "not a regular file";
    return std::nullopt;
}

qsizetype Utf16Length(const std::string& utf8) {
    return QString::fromStdString(utf8).size();
}

// A full path longer than the plug-in holds: its length in the plug-in's
// units (UTF-16 units as "characters", or UTF-8 bytes) against the limit.
std::optional<std::string> LengthProblem(qsizetype length, qsizetype limit, const char* units) {
    if (length <= limit) return std::nullopt;
    return "its full path is " + std::to_string(length) + " " + units + " long, more than the " +
           std::to_string(limit) + " the plug-in holds";
}

// Usage problems that need only the file system: photos and input files
// that are missing or no regular files, outputs that cannot be created.
std::optional<std::string> CheckFiles(const CommandLine& line) {
    std::set<std::string> names;
    for (const std::string& photo : line.photos) {
        if (auto problem = InputProblem(photo)) return "cannot read photo '" + photo + "': " + *problem;
        // The piece list and the result text separate their fields by TAB
        // and their lines by line feed, and they join photos by file name.
        const std::string name = FileNameOf(photo);
        if (name.find_first_of("\t\n") != std::string::npos)
            return "cannot use photo '" + photo + "': its file name holds a TAB or a line feed";
        // The plug-in names a photo by what follows the last "/" or "\" of its
        // path: the part of the name before a backslash would be lost.
        if (QFileInfo(QString::fromStdString(photo)).fileName().contains(QLatin1Char('\\')))
            return "cannot use photo '" + photo + "': its file name holds a backslash";
        if (!names.insert(name).second)
            return "cannot use photo '" + photo + "': another photo has the same file name";
        const std::string absolute = Absolute(photo);
        if (auto problem = LengthProblem(Utf16Length(absolute), kMaxPhotoPathUnits, "characters"))
            return "cannot use photo '" + photo + "': " + *problem;
        if (auto problem = LengthProblem(Utf16Length(FolderOf(absolute)), kMaxFolderPathUnits, "characters"))
            return "cannot use photo '" + photo + "': its folder's " + *problem;
    }
    const std::pair<const char*, const std::string*> compositions[] = {
        {"composition", &line.composition},
        {"recent composition", &line.recent},
        {"composition", &line.saveComposition}};
    for (const auto& [what, path] : compositions)
        if (!path->empty())
            if (auto problem = LengthProblem(qsizetype(Absolute(*path).size()),
                                             qsizetype(kMaxCompositionPathBytes), "bytes"))
                return std::string("cannot use ") + what + " '" + *path + "': " + *problem;
    const std::pair<const char*, const std::string*> inputs[] = {
        {"composition", &line.composition}, {"piece list", &line.pieceList}, {"script", &line.script}};
    for (const auto& [what, path] : inputs)
        if (!path->empty())
            if (auto problem = InputProblem(*path))
                return std::string("cannot read ") + what + " '" + *path + "': " + *problem;
    if (!line.output.empty())
        if (auto problem = CompositeProblem(line.output)) return problem;
    constexpr auto kWriteThrough = OutputFile::SpecialFiles::kWriteThrough;
    const std::pair<const char*, const std::string*> outputs[] = {
        {"result", &line.result}, {"screenshot", &line.screenshot}, {"composition", &line.saveComposition}};
    for (const auto& [what, path] : outputs)
        if (!path->empty())
            if (auto problem = OutputFile::Problem(what, *path, kWriteThrough)) return problem;
    return std::nullopt;
}

// No output may destroy an input. Saving over the composition that was
// opened is how a composition is updated, so a composition may be saved
// onto that one input.
std::optional<std::string> CheckOutputs(const CommandLine& line,
                                        const std::optional<UserEventScript>& events) {
    std::vector<NamedFile> inputs;
    for (const std::string& photo : line.photos) inputs.push_back({"photo", photo});
    inputs.push_back({"piece list", line.pieceList});
    inputs.push_back({"script", line.script});
    std::vector<NamedFile> compositions = {{"composition", line.saveComposition}};
    std::vector<NamedFile> others = {
        {"panorama", line.output}, {"result", line.result}, {"screenshot", line.screenshot}};
    if (events) {
        for (const ScriptEvent& event : *events) {
            if (event.action == ScriptAction::kSaveFile && !event.cancelsDialog)
                compositions.push_back({"composition", event.path});
            if (event.action == ScriptAction::kScreenshot) others.push_back({"screenshot", event.path});
        }
    }
    if (auto clash = OutputThatIsAnInput(compositions, inputs)) return clash;
    inputs.push_back({"composition", line.composition});
    return OutputThatIsAnInput(others, inputs);
}

// Qt's warnings that no user could act on: the notice given on every run
// where the session has no XDG_RUNTIME_DIR (a container, ssh, cron), after
// which Qt uses a private folder of its own, and libpng's errors that Qt's
// PNG reader passes on (a photo that cannot be read is reported once, by
// PhotoError). Every other message goes on to Qt's own handler.
constexpr const char* kSilencedQtWarnings[] = {"QStandardPaths: XDG_RUNTIME_DIR not set", "libpng "};
QtMessageHandler gQtHandler = nullptr;

void FilterQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg)
        for (const char* prefix : kSilencedQtWarnings)
            if (message.startsWith(QLatin1String(prefix))) return;
    if (gQtHandler) gQtHandler(type, context, message);
}

// The plug-in's result code in words, for the codes a run can end with.
std::string PluginFailure(int16_t result) {
    std::string text = "the plug-in failed with result " + std::to_string(result);
    switch (result) {
        case vlParamErr:
            return text + " (it refused its parameters: a name or path longer than it accepts?)";
        case vlMemFullErr:
            return text + " (out of memory)";
        case vlFailedErr:
            return text + " (after its alert)";
        default:
            return text;
    }
}

// The program is the plug-in's host: its version is the plug-in's, and the
// second line says which library that is (VISTALOOM_PLUGIN may name another).
std::string VersionText(const PluginLibrary& plugin) {
    const PluginProperties& properties = plugin.Properties();
    return "vistaloom " + std::to_string(properties.versionMajor) + "." +
           std::to_string(properties.versionMinor) + "\nplug-in: " + Absolute(plugin.Path()) + "\n";
}

// A piece list given verbatim must name photos of the command line only.
std::optional<std::string> CheckPieceList(const CommandLine& line, const std::string& pieceList) {
    std::set<std::string> photos;
    for (const std::string& photo : line.photos) photos.insert(FileNameOf(photo));
    int number = 0;
    for (const PieceListEntry& entry : ReadPieceListEntries(pieceList)) {
        ++number;
        if (!photos.count(entry.name))
            return "piece list '" + line.pieceList + "' line " + std::to_string(number) + " names '" +
                   entry.name + "', which is none of the photos";
    }
    return std::nullopt;
}

// The plug-in reads each record's photo at the size the record gives: a
// smaller one would crop it, a larger one fail the run.
std::optional<std::string> CheckPieceListSizes(const CommandLine& line, const std::string& pieceList,
                                               const std::map<std::string, PhotoSize>& sizes) {
    const auto shown = [](const std::optional<int64_t>& value) {
        return value ? std::to_string(*value) : std::string("none");
    };
    int number = 0;
    for (const PieceListEntry& entry : ReadPieceListEntries(pieceList)) {
        ++number;
        const PhotoSize& size = sizes.at(entry.name);
        if (entry.width != size.width || entry.height != size.height)
            return "piece list '" + line.pieceList + "' line " + std::to_string(number) + " gives '" +
                   entry.name + "' fWidth " + shown(entry.width) + " and fHeight " + shown(entry.height) +
                   ", but the photo is " + std::to_string(size.width) + " x " + std::to_string(size.height);
    }
    return std::nullopt;
}

// The text of --piece-list, checked against the photos; the status of the
// failure when it cannot be used.
std::optional<int> ReadPieceList(const CommandLine& line, bool inWindow, std::string& pieceList) {
    if (line.pieceList.empty()) return std::nullopt;
    try {
        pieceList = ReadText("piece list", line.pieceList);
    } catch (const TextFileError& error) {
        return Fail(kExitUsage, error.what(), inWindow);
    }
    if (auto problem = CheckPieceList(line, pieceList)) return Fail(kExitUsage, *problem, inWindow);
    return std::nullopt;
}

HostScript MakeScript(const CommandLine& line, const std::string& pieceList,
                      const std::vector<PiecePhoto>& photos) {
    HostScript script;
    script.pieceList = line.pieceList.empty() ? BuildPieceList(photos) : pieceList;
    script.folderPath = PercentEncode(FolderOf(photos.front().absolutePath));
    if (!line.composition.empty()) script.composition = PercentEncode(Absolute(line.composition));
    if (!line.recent.empty()) script.recent = Absolute(line.recent);
    return script;
}

// Every photo must keep kShortestReadSide pixels each way at the reduction
// the largest photo sets for all; throws PhotoError naming the first that
// does not.
void CheckReadSizes(const HostDocument& document, const std::vector<std::string>& paths) {
    int32_t largest = 0;
    for (int layer = 0; layer < document.LayerCount(); ++layer)
        largest = std::max({largest, document.LayerWidth(layer), document.LayerHeight(layer)});
    const int32_t reduction = ReadReduction(largest, document.LevelCount());
    const auto read = [&](int32_t side) {
        return int32_t((int64_t(side) + (int64_t(1) << reduction) - 1) >> reduction);
    };
    for (int layer = 0; layer < document.LayerCount(); ++layer) {
        const int32_t width = document.LayerWidth(layer), height = document.LayerHeight(layer);
        if (read(width) >= kShortestReadSide && read(height) >= kShortestReadSide) continue;
        throw PhotoError(
            paths[std::size_t(layer)],
            std::to_string(width) + " x " + std::to_string(height) + " pixels is too small" +
                (reduction > 0 ? " beside the largest photo (read at 1/" + std::to_string(1 << reduction) +
                                     " size it would be " + std::to_string(read(width)) + " x " +
                                     std::to_string(read(height)) + ")"
                               : "") +
                ": every photo needs at least " + std::to_string(kShortestReadSide) +
                " pixels each way as it is read");
    }
}

// The plug-in's resources known to the dialog manager for the life of a run.
class PluginRegistration {
public:
    explicit PluginRegistration(const PluginLibrary& plugin) : ref_(&plugin) {
        DialogManager::Instance().RegisterPlugin(ref_, plugin.Resources());
    }
    ~PluginRegistration() { DialogManager::Instance().UnregisterPlugin(ref_); }
    PluginRegistration(const PluginRegistration&) = delete;
    PluginRegistration& operator=(const PluginRegistration&) = delete;

    VLPluginRef Ref() const { return ref_; }

private:
    VLPluginRef ref_;
};

// The photos as layers of document, their progress shown; false when the
// user stopped the loading.
bool LoadPhotos(const std::vector<std::string>& paths, const PhotoLimits& limits, bool inWindow,
                HostDocument& document, std::vector<PiecePhoto>& photos) {
    const int total = int(paths.size());
    StepProgress progress(inWindow, QStringLiteral("Loading photos"), total);
    std::vector<int> layers;
    const bool loaded = LoadPhotosInOrder(paths, limits, document, layers, [&](int done) {
        const std::string& path = paths[std::size_t(done)];
        progress.Set(done, "Loading photos: " + std::to_string(done + 1) + " of " + std::to_string(total) +
                               " (" + FileNameOf(path) + ")");
        Watchdog::Beat();
        return !progress.Cancelled();
    });
    if (!loaded) return false;
    for (std::size_t i = 0; i < layers.size(); ++i)
        photos.push_back({document.LayerWidth(layers[i]), document.LayerHeight(layers[i]), layers[i] + 1,
                          Absolute(paths[i])});
    progress.Finish("loaded " + Counted(paths.size(), "photo"));
    return true;
}

// How the command line asks the panorama to be made.
CompositeOptions OutputOptions(const CommandLine& line) {
    CompositeOptions options;
    options.exposure = !line.noExposure;
    options.blend = line.blend == "feather" ? BlendMode::kFeather : BlendMode::kMultiBand;
    return options;
}

// The panorama at path; in a window run a write that fails is shown and
// another file asked for. A write the user stopped ends the run as a
// cancelled Save dialog does.
int WritePanorama(const HostDocument& document, const std::vector<PlacedPhoto>& placed, std::string path,
                  const CommandLine& line, const std::string& firstPhoto) {
    const bool inWindow = !line.Unattended();
    for (;;) {
        try {
            ExportPanorama(document, placed, path, OutputOptions(line), inWindow);
            return kExitOk;
        } catch (const CompositeCancelled& cancelled) {
            return Fail(kExitCancelled, cancelled.what());
        } catch (const std::runtime_error& error) {
            // CompositeError or OutputError: nothing else comes from the writer.
            if (!inWindow) throw;
            QMessageBox::critical(nullptr, QStringLiteral("Vistaloom"), QString::fromUtf8(error.what()));
            const std::optional<std::string> other = AskForPanoramaPath(firstPhoto);
            if (!other) return Fail(kExitFailure, std::string(error.what()) + "; no panorama was written");
            path = *other;
        }
    }
}

// The ids of the layout dialog's items, which a script's events name; none
// when the plug-in has no readable layout template (the run then fails on
// its own).
std::optional<std::vector<int32_t>> LayoutItemIds(const PluginLibrary& plugin) {
    const VLResource* resource =
        VLFindResource(plugin.Resources(), kVLResourceDialogTemplate, vlLayoutDialogTemplateNumber);
    std::string error;
    const std::optional<DialogTemplate> layout =
        resource ? ReadDialogTemplate(*resource, &error) : std::nullopt;
    if (!layout) return std::nullopt;
    std::vector<int32_t> ids;
    for (const TemplateItem& item : layout->items) ids.push_back(item.id);
    return ids;
}

// What needs the plug-in but no decoded pixel: each photo's header against
// the plug-in's limits, the piece list's sizes against the headers', and
// the items a script names against the plug-in's dialog.
std::optional<std::string> CheckAgainstPlugin(const CommandLine& line, const std::string& pieceList,
                                              const std::optional<UserEventScript>& events,
                                              const PluginLibrary& plugin, const PhotoLimits& limits) {
    std::map<std::string, PhotoSize> sizes;
    try {
        for (const std::string& photo : line.photos) sizes[FileNameOf(photo)] = CheckPhoto(photo, limits);
    } catch (const PhotoError& error) {
        return error.what();
    }
    if (!line.pieceList.empty()) {
        if (auto problem = CheckPieceListSizes(line, pieceList, sizes)) return problem;
    }
    const std::optional<std::vector<int32_t>> items = LayoutItemIds(plugin);
    if (events && items) {
        if (auto unknown = FindUnknownItem(*events, *items)) return "script " + line.script + " " + *unknown;
    }
    return std::nullopt;
}

int Run(const CommandLine& line, const std::string& pieceList, std::optional<UserEventScript> events) {
    PluginLibrary plugin(PluginLibrary::DefaultPath());
    const bool inWindow = !line.Unattended();
    const PhotoLimits limits{plugin.Properties().maxWidth, plugin.Properties().maxHeight};
    if (auto problem = CheckAgainstPlugin(line, pieceList, events, plugin, limits))
        return Fail(kExitUsage, *problem, inWindow);
    HostServices services;
    RegisterDialogSuites(services.Registry());
    const PluginRegistration registration(plugin);

    HostDocument document;
    std::vector<PiecePhoto> photos;
    try {
        if (!LoadPhotos(line.photos, limits, inWindow, document, photos)) return kExitCancelled;
        CheckReadSizes(document, line.photos);
    } catch (const PhotoError& error) {
        // A photo's pixels: the plug-in has not started.
        return Fail(error.OutOfMemory() ? kExitFailure : kExitUsage, error.what(), inWindow);
    }
    services.SetDocument(&document);
    const std::string& firstPhoto = photos.front().absolutePath;

    RunOutcome outcome;
    std::string driverFailure;
    // Where the panorama goes: -o, or the file OK asked for (empty when the
    // Save dialog was cancelled); none: no panorama.
    std::optional<std::string> panorama = line.output.empty() ? std::nullopt : std::optional(line.output);
    {
        std::unique_ptr<UnattendedDriver> driver;
        if (line.Unattended()) {
            UnattendedOptions options;
            options.autoPlace = line.autoPlace;
            options.perspective = line.perspective;
            options.saveComposition = line.saveComposition;
            options.composition = line.composition;
            options.screenshot = line.screenshot;
            options.writePicture = WriteScreenshot;
            if (events) options.script = std::move(*events);
            options.scriptPath = line.script;
            driver = std::make_unique<UnattendedDriver>(std::move(options));
        }
        // A run that names none of its outputs asks at OK where the panorama
        // goes; one that names -o or --result is a scripted or terminal run
        // that said where its results go, and OK asks nothing more.
        std::optional<SaveOnOk> saving;
        if (line.output.empty() && line.result.empty())
            saving.emplace(
                SaveOnOkOptions{firstPhoto, line.composition.empty() ? "" : Absolute(line.composition)});
        PluginRun run(plugin, services, registration.Ref());
        outcome = run.Run(MakeScript(line, pieceList, photos));
        if (driver) driverFailure = driver->Failure();
        if (saving && saving->Asked()) panorama = saving->Panorama().value_or("");
    }
    if (services.Registry().Outstanding() != 0 || services.Buffers().LiveBlocks() != 0)
        std::fprintf(stderr, "vistaloom: the plug-in left %d suites and %zu memory blocks behind\n",
                     services.Registry().Outstanding(), services.Buffers().LiveBlocks());
    if (!driverFailure.empty()) return Fail(kExitFailure, driverFailure);

    if (outcome.result == vlUserCanceledErr) return kExitCancelled;
    if (outcome.result != vlNoErr) return Fail(kExitFailure, PluginFailure(outcome.result));
    const std::string text = outcome.resultText.value_or("");
    // The placements are written first: a panorama that cannot be written
    // does not lose them. They may go to the terminal the progress shows on.
    ProgressLine::StandardError().End();
    WriteText(line.result, text);
    const std::vector<PlacedPhoto> placed = ParseResultText(text);
    if (!inWindow) {
        const auto used = std::count_if(placed.begin(), placed.end(), [](const auto& p) { return p.used; });
        ProgressLine::StandardError().Finished("placed " + std::to_string(used) + " of " +
                                               Counted(placed.size(), "photo"));
    }
    if (!panorama) return kExitOk;
    if (panorama->empty()) {
        ProgressLine::StandardError().Print(
            "vistaloom: the Save dialog was cancelled; no panorama was written");
        return kExitCancelled;
    }
    return WritePanorama(document, placed, *panorama, line, firstPhoto);
}

}  // namespace

int Main(int argc, char** argv) {
    OutputFile::InstallSignalHandlers();
    SilenceImageLibraries();
    gQtHandler = qInstallMessageHandler(FilterQtMessages);
    CommandLine line;
    try {
        line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        return Fail(kExitUsage, error.what());
    }
    if (line.help) {
        std::fputs(UsageText().c_str(), stdout);
        return kExitOk;
    }
    if (line.version) {
        try {
            const PluginLibrary plugin(PluginLibrary::DefaultPath());
            std::fputs(VersionText(plugin).c_str(), stdout);
            return kExitOk;
        } catch (const PluginError& error) {
            return Fail(kExitFailure, error.what());
        }
    }
    if (auto problem = CheckFiles(line)) return Fail(kExitUsage, *problem);
    std::optional<UserEventScript> events;
    if (!line.script.empty()) {
        std::string error;
        try {
            events = ParseUserEventScriptFile(line.script, ReadText("script", line.script), &error);
        } catch (const TextFileError& failure) {
            return Fail(kExitUsage, failure.what());
        }
        if (!events) return Fail(kExitUsage, error);
    }
    // Without photos the Open dialog asks for them: the user in a window
    // run, the script's open lines in a script run.
    if (events) {
        std::optional<std::vector<std::string>> chosen = OpenDialogAnswer(*events);
        if (chosen && !line.photos.empty())
            return Fail(kExitUsage,
                        "script " + line.script + " answers the Open dialog, but photos are given");
        if (line.photos.empty()) {
            if (!chosen) return Fail(kExitUsage, "no photos given");
            if (chosen->empty()) return kExitCancelled;
            line.photos = std::move(*chosen);
            if (auto problem = CheckFiles(line)) return Fail(kExitUsage, *problem);
        }
    }
    std::string pieceList;
    if (!line.photos.empty()) {
        if (auto failed = ReadPieceList(line, false, pieceList)) return *failed;
    }
    if (auto problem = CheckOutputs(line, events)) return Fail(kExitUsage, *problem);

    // A window nobody can see would wait for its user forever.
    if (UseOffscreenPlatform(line.Unattended()) && !line.Unattended())
        return Fail(kExitUsage, line.photos.empty()
                                    ? "no photos given"
                                    : "there is no display to show the window on; use --auto or --script");
    // Qt's painter hands work to its thread pool and waits for it: the pool
    // gets its threads now, no more than the process could run at once and
    // a few at most.
    const int headroom = ThreadHeadroom(kPoolThreads + kThreadsKeptForQt);
    if (headroom == 0) return Fail(kExitFailure, kNoThreads);
    QApplication application(argc, argv);
    if (!KeepThreadPoolStarted(*QThreadPool::globalInstance(), std::max(1, headroom - kThreadsKeptForQt))) {
        // A pool thread that never ran would make the pool's end wait for it.
        Fail(kExitFailure, kNoThreads);
        std::fflush(nullptr);
        ::_exit(kExitFailure);
    }
    if (line.Unattended()) {
        Watchdog::Arm(kStallLimit, EndStalledRun);
        KeepFreedMemory();
    }
    QApplication::setOrganizationName(QStringLiteral("vistaloom"));
    QApplication::setApplicationName(QStringLiteral("vistaloom"));
    QApplication::setDesktopFileName(QStringLiteral("vistaloom"));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("vistaloom"), QIcon(":/icons/vistaloom-256.png")));
    const bool inWindow = !line.Unattended();
    if (line.photos.empty()) {
        for (const QString& photo : ChoosePhotos()) line.photos.push_back(photo.toStdString());
        if (line.photos.empty()) return kExitCancelled;
        if (auto problem = CheckFiles(line)) return Fail(kExitUsage, *problem, inWindow);
        if (auto problem = CheckOutputs(line, events)) return Fail(kExitUsage, *problem, inWindow);
        if (auto failed = ReadPieceList(line, inWindow, pieceList)) return *failed;
    }
    try {
        const int status = Run(line, pieceList, std::move(events));
        ProgressLine::StandardError().End();
        return status;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        // PluginError, PhotoError, TextFileError, ResultTextError,
        // CompositeError, OutputError.
        return Fail(kExitFailure, error.what(), inWindow);
    }
}

}  // namespace vl::host

int main(int argc, char** argv) {
    try {
        return vl::host::Main(argc, argv);
    } catch (const std::bad_alloc&) {
        // Whatever ran short: the outputs' temporary files are gone with
        // their owners.
        return vl::host::Fail(vl::host::kExitFailure, "out of memory");
    }
}
