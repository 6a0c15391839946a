// What OK asks in a run without -o: where to write the panorama (the Save
// dialog of PanoramaSaveDialog.h) and, when the arrangement has not been
// saved since the user's last action, whether to save it as a composition
// too, through the layout dialog's own Save Composition button, so that
// the plug-in writes it. A window run asks the user; a script run takes the
// script's savefile answers still pending when it presses OK (with none
// pending nothing is asked, as before the dialogs existed).
#pragma once

#include <QString>
#include <optional>
#include <string>

namespace vl::host {

class Dialog;

struct SaveOnOkOptions {
    std::string firstPhoto;   // absolute path: where the dialogs start
    std::string composition;  // absolute path of the composition opened at start, if any
};

class SaveOnOk {
public:
    // Asks on every OK of the dialogs run while it lives.
    explicit SaveOnOk(SaveOnOkOptions options);
    ~SaveOnOk();
    SaveOnOk(const SaveOnOk&) = delete;
    SaveOnOk& operator=(const SaveOnOk&) = delete;

    // Whether OK asked for the panorama, and the path chosen (none: the
    // Save dialog was cancelled).
    bool Asked() const { return asked_; }
    const std::optional<std::string>& Panorama() const { return panorama_; }

private:
    // False keeps the dialog open: the composition could not be saved.
    bool OnOk(Dialog& dialog);
    bool CompositionSaved() const;
    // Where the composition was saved or opened last, else beside the panorama.
    QString SuggestedComposition() const;
    bool WantsComposition(Dialog& dialog) const;
    // Clicks Save Composition; false when the save was answered but failed.
    bool SaveComposition(Dialog& dialog) const;

    SaveOnOkOptions options_;
    bool asked_ = false;
    std::optional<std::string> panorama_;
};

}  // namespace vl::host
