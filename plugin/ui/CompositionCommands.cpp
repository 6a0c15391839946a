#include "ui/CompositionCommands.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/FixedText.h"
#include "base/PluginGlobals.h"
#include "base/StatusText.h"
#include "base/TException.h"
#include "model/CompositionFile.h"
#include "model/MXPiece.h"
#include "model/TPiece.h"
#include "ui/DialogContext.h"
#include "ui/LayoutItems.h"
#include "ui/Lightbox.h"
#include "ui/UICanvas.h"

namespace vl {

namespace {

using namespace layout_item;

constexpr char kCompositionErrorKey[] =
    "$$$/CorvanePlugin/Shared/Vistaloom/Status/UI/CompErr=Unable to load composition.  The files in folder "
    "may have been deleted or renamed, or the composition file is corrupted.";
constexpr char kSaveErrorKey[] =
    "$$$/CorvanePlugin/Shared/Vistaloom/Status/UI/SaveCrErr=Unable to create composition file.";
// A save failure's detail: the stdio form with the chosen path; an alert:
// the localised text and its detail.
constexpr std::size_t kSaveDetailCapacity = sizeof(VLDMFileSpec::path) + 128;
constexpr std::size_t kAlertCapacity = kSaveDetailCapacity + 512;
constexpr char kFileTypeKey[] =
    "$$$/CorvanePlugin/Shared/Vistaloom/Status/UI/CompFileType=Vistaloom Composition Files (*.vlm)";
constexpr char kFileExtensionKey[] =
    "$$$/CorvanePlugin/Shared/Vistaloom/Status/UI/CompFileTypeExtension=.vlm";
constexpr char kDefaultNameKey[] =
    "$$$/CorvanePlugin/Shared/Vistaloom/Status/UI/DefaultCompositionName=Untitled.vlm";
constexpr char kSavePromptKey[] = "$$$/CorvanePlugin/Shared/Vistaloom/Status/UI/SaveAs=Save composition as:";

// Why the last composition could not be loaded (a file, line and reason
// written by the reader); empty after a load that worked.
constexpr std::size_t kProblemCapacity = 1024;
std::array<char, kProblemCapacity> gLoadProblem{};

UICanvas& WorkOf(PluginGlobals& globals) {
    if (globals.canvas == nullptr) throw THostError(vlParamErr);
    return *globals.canvas;
}

// The host's alerts, when a dialog is open to show them; detail, when
// given, follows the localised text after a space. Nothing is allocated:
// the alert may be saying that memory ran out.
void Alert(bool error, const char* key, const char* detail = nullptr) {
    const DialogSession* session = OpenSession();
    if (session == nullptr || session->suites.basic == nullptr) return;
    char text[kAlertCapacity];
    std::snprintf(text, sizeof text, detail ? "%s %s" : "%s", Localize(key), detail);
    CheckHost(error ? session->suites.basic->ErrorAlert(text) : session->suites.basic->MessageAlert(text));
}

// "X:\..." with a lower-case drive letter gets an upper-case one.
void UpperCaseDriveLetter(char* path) {
    if (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && path[2] == '\\')
        path[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
}

}  // namespace

void UpdateModeRadios(UICanvas& work) {
    const DialogItem normal = work.GetDialogItem(kNormal);
    const DialogItem perspective = work.GetDialogItem(kPerspective);
    if (!normal || !perspective) return;
    normal.SetBoolean(work.GetMode() == TCanvas::kModeNormal);
    perspective.SetBoolean(work.GetMode() == TCanvas::kModePerspective);
}

bool ArrangeInitially(PluginGlobals& globals) {
    UICanvas& work = WorkOf(globals);
    const bool fromFile = globals.compositionFile[0] != '\0';
    if (fromFile) {
        LoadComposition(globals, globals.compositionFile);
    } else {
        PlaceFromRecords(globals);
        work.KeepStartArrangement();
    }
    work.SetHistoryEnabled(true);
    work.RecordHistory();
    work.KeepArrangementAsSaved();
    return true;
}

void PlaceFromRecords(PluginGlobals& globals) {
    UICanvas& work = WorkOf(globals);
    UICanvas::Batch batch(work);
    work.ResetPieces();
    work.Clear();
    work.PlacePiecesFromRecords(globals.pieces, globals.pieceCount);
    UpdateModeRadios(work);
    work.RefreshStripAndNavigator();
    batch.Finish();
}

void LoadComposition(PluginGlobals& globals, const char* path) {
    UICanvas& work = WorkOf(globals);
    UICanvas::Batch batch(work);
    work.ResetPieces();
    work.Clear();
    gLoadProblem[0] = '\0';
    // A file that cannot be opened or read is as unusable as one that cannot
    // be parsed: the dialog goes on with every image in the strip. The alert
    // says so; the status line beneath it says which file, line and photo.
    const auto unusable = [&](const TException& error) {
        std::snprintf(gLoadProblem.data(), gLoadProblem.size(), "%s", error.GetMessage());
        ShowCompositionProblem();
        Alert(true, kCompositionErrorKey);
        work.ResetPieces();
        work.RedrawRect(work.GetViewRect());
    };
    try {
        work.ReadComposition(path);
    } catch (const TParseException& error) {
        unusable(error);
    } catch (const TStdioException& error) {
        unusable(error);
    }
    UpdateModeRadios(work);
    work.RefreshStripAndNavigator();
    batch.Finish();
}

void ShowCompositionProblem() {
    const DialogSession* session = OpenSession();
    if (gLoadProblem[0] == '\0' || session == nullptr || session->Work() == nullptr) return;
    // The reader's own words, not a localisation key.
    const DialogItem status = session->Work()->GetDialogItem(kStatusLine);
    if (!status) return;
    status.SetText(gLoadProblem.data());
    status.Invalidate();
    status.Update();
}

void ResetComposition(PluginGlobals& globals) {
    UICanvas& work = WorkOf(globals);
    work.SetHistoryEnabled(false);
    work.ResetPieces();
    work.SetMode(TCanvas::kModeNormal);
    UpdateModeRadios(work);
    if (globals.lightbox != nullptr) globals.lightbox->ReturnAllThumbnails(true);
    work.Clear();
    if (const DialogItem item = work.GetItem()) {
        const IntRect view = work.GetViewRect();
        item.Invalidate(&view);
        item.Update();
    }
    work.SetHistoryEnabled(true);
    work.RecordHistory();
}

const char* DefaultCompositionName(const PluginGlobals& globals) {
    if (globals.recentCompositionFile[0] != '\0') return LastPathComponent(globals.recentCompositionFile);
    return Localize(kDefaultNameKey);
}

void SaveComposition(PluginGlobals& globals) {
    UICanvas& work = WorkOf(globals);
    HostString typeList = Localize(kFileTypeKey);
    typeList += '\0';
    typeList += Localize(kFileExtensionKey);
    typeList += '\0';  // the terminator of c_str() ends the list
    const HostString defaultName = DefaultCompositionName(globals);
    const HostString prompt = Localize(kSavePromptKey);

    VLDMFileSpec folder{};
    const HostString folderText = NarrowName(globals.folderPath);
    // A folder that does not fit a VLDMFileSpec starts the dialog in the
    // current folder rather than in a cut path.
    if (folderText.size() < sizeof folder.path)
        std::memcpy(folder.path, folderText.c_str(), folderText.size() + 1);

    VLDMFileSpec chosen{};
    int32_t confirmed = 0;
    CheckHost(Dlg().basic->SaveFileDialog(prompt.c_str(), typeList.c_str(), &folder, defaultName.c_str(),
                                          &chosen, &confirmed));
    if (!confirmed) return;
    try {
        char path[PluginGlobals::kPathCapacity];
        StoreFixed(path, sizeof path, std::string_view(chosen.path));
        UpperCaseDriveLetter(path);
        // A composition holds one path a line: a path with a line break
        // would save but never read back.
        for (int32_t i = 0; i < work.CountPieces(); ++i) {
            const HostString name = CompositionFileName(*work.GetPiece(i), path);
            if (name.find_first_of("\r\n") == HostString::npos) continue;
            char detail[kSaveDetailCapacity];
            std::snprintf(detail, sizeof detail,
                          "The path of photo %s holds a line break, which a composition file cannot keep.",
                          work.GetPiece(i)->GetName());
            Alert(false, kSaveErrorKey, detail);
            return;
        }
        work.WriteComposition(path);
        StoreFixed(globals.recentCompositionFile, sizeof globals.recentCompositionFile,
                   std::string_view(path));
        work.KeepArrangementAsSaved();
    } catch (const TStdioException& e) {
        // The exception's text names the file and the system's reason.
        Alert(false, kSaveErrorKey, e.GetMessage());
    } catch (const THostError& error) {
        // A path longer than the plug-in holds, or no memory: said in the
        // stdio form, without allocating; the composition stays open.
        char detail[kSaveDetailCapacity];
        std::snprintf(detail, sizeof detail, "Error %s writing file %s",
                      std::strerror(error.Code() == vlMemFullErr ? ENOMEM : ENAMETOOLONG), chosen.path);
        Alert(false, kSaveErrorKey, detail);
    }
}

}  // namespace vl
