// The placing of --auto runs, done as a user would do it with the layout
// dialog's image strip: double-click each thumbnail in turn (placement by
// matching), retry those that did not go after the others, and drag what is
// left onto the work area to the right of the composition (scrolling the
// view to its right end when the composition reaches it), one at a time,
// retrying the rest by matching after each drag. Thumbnails are
// found in the strip's displayed picture, never in the plug-in's data.
//
// What became of each photo is reported as a user would learn it: after a
// double click the plug-in's status line says whether and against which
// photo it was matched, or why not; a photo dragged in is reported with the
// reason its last double click gave.
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vl::host {

class Dialog;
class DialogItem;
class InputInjector;

// Items of the layout dialog that the host's drivers (the unattended
// driver, the reliability tests' session driver) use.
enum LayoutItem : int32_t {
    kLayoutStrip = 1016,
    kLayoutWorkArea = 1042,
    kLayoutStripLeft = 1061,
    kLayoutStripRight = 1062,
    kLayoutPerspective = 1007,
    kLayoutNormal = 1079,
    kLayoutSelectTool = 1017,
    kLayoutVanishingPointTool = 1019,
    kLayoutHorizontalBar = 1081,
    kLayoutSaveComposition = 1001,
    kLayoutStatusLine = 1053
};

// The thumbnails shown in a strip picture (framed by a one-pixel outline):
// runs of columns that differ from the background, left to right.
std::vector<QRect> FindThumbnails(const QImage& strip);

// The bounds of what a work-area picture shows besides its background; none
// when it shows only background.
std::optional<QRect> ShownBounds(const QImage& workArea);

class AutoPlacer {
public:
    // report, when given, receives one line for each photo placed: the
    // status line's account of the double click that placed it, or that it
    // was laid out unmatched and why.
    AutoPlacer(Dialog& dialog, InputInjector& injector, std::function<void(const std::string&)> report = {});

    // One user action (a double click, a drag, a click on a strip scroll
    // button); false when placing is over.
    bool Advance();
    // The thumbnails that left the strip so far.
    int Placed() const { return placed_; }
    // How the photos were placed, for the end of the run.
    std::string Summary() const;

private:
    enum class Phase { kMatching, kDragging };
    struct Thumbnail {
        QRect rect;
        uint64_t signature;  // tells thumbnails apart across scrolls
    };
    std::vector<Thumbnail> Thumbnails(DialogItem& strip) const;
    // Clicks a strip scroll button when it is enabled; returns whether it did.
    bool ClickIfEnabled(int32_t buttonId);
    // Drags the work area's horizontal scroll bar to its right end when it
    // is enabled; returns whether it did.
    bool ScrollToTheRightEnd();
    void DoubleClick(DialogItem& strip, const Thumbnail& thumbnail);
    void DragToWorkArea(DialogItem& strip, DialogItem& workArea, const Thumbnail& thumbnail);
    // Begins a pass over the strip from its start in phase, with nothing tried yet.
    void StartPass(Phase phase);
    // Takes note of what the last action did to the thumbnail it was on.
    void Conclude(uint64_t signature, bool left);
    std::string StatusText() const;

    Dialog& dialog_;
    InputInjector& injector_;
    Phase phase_ = Phase::kMatching;
    bool rewinding_ = false;  // scrolling the strip back to its start
    // The thumbnail acted on, and how many shown thumbnails had its picture
    // then: copies of one photo look alike, so a placement shows as one fewer.
    struct Attempt {
        uint64_t signature;
        std::size_t shownBefore;
    };
    std::set<uint64_t> tried_;
    std::set<uint64_t> refused_;  // dragged in without effect
    std::optional<Attempt> attempt_;
    bool placedInPass_ = false;
    // The work area showed nothing when the attempt began.
    bool attemptOnEmpty_ = false;
    int placed_ = 0;
    int first_ = 0;
    int matched_ = 0;
    int unmatched_ = 0;
    std::function<void(const std::string&)> report_;
    // The status line's account of each thumbnail's last failed double click.
    std::map<uint64_t, std::string> whyNot_;
};

}  // namespace vl::host
