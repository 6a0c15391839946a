#include "dialogs/AutoPlacer.h"

#include <QAbstractSlider>
#include <algorithm>
#include <climits>
#include <map>

#include "dialogs/Dialog.h"
#include "dialogs/DialogItem.h"
#include "dialogs/DialogManager.h"
#include "dialogs/InputInjector.h"

namespace vl::host {

namespace {

// Canvas items are framed by a one-pixel outline; strip thumbnails start
// three pixels from the top and end three pixels above the bottom.
constexpr int kFrameWidth = 1;
constexpr int kThumbnailInset = 3;
// Pieces dragged in land this far right of the composition.
constexpr int kDropGap = 8;
// Pointer moves of a drag from the strip to the work area.
constexpr int kDragSteps = 8;
// FNV-1a, 64 bits.
constexpr uint64_t kHashOffset = 14695981039346656037ull;
constexpr uint64_t kHashPrime = 1099511628211ull;

uint64_t Mix(uint64_t hash, uint32_t value) {
    return (hash ^ value) * kHashPrime;
}

// picture is ARGB32.
bool ColumnDiffers(const QImage& picture, int x, int top, int bottom, QRgb background) {
    for (int y = top; y < bottom; ++y)
        if (reinterpret_cast<const QRgb*>(picture.constScanLine(y))[x] != background) return true;
    return false;
}

// The colour most often found just inside the frame.
QRgb BorderColour(const QImage& picture) {
    std::map<QRgb, int> counts;
    const int right = picture.width() - 1 - kFrameWidth;
    const int bottom = picture.height() - 1 - kFrameWidth;
    for (int x = kFrameWidth; x <= right; ++x) {
        ++counts[picture.pixel(x, kFrameWidth)];
        ++counts[picture.pixel(x, bottom)];
    }
    for (int y = kFrameWidth; y <= bottom; ++y) {
        ++counts[picture.pixel(kFrameWidth, y)];
        ++counts[picture.pixel(right, y)];
    }
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

bool Usable(const QImage& picture) {
    return picture.width() > 2 * (kFrameWidth + kThumbnailInset) &&
           picture.height() > 2 * (kFrameWidth + kThumbnailInset);
}

}  // namespace

std::vector<QRect> FindThumbnails(const QImage& strip) {
    std::vector<QRect> thumbnails;
    if (!Usable(strip)) return thumbnails;
    // Read as it lies, in the colours pixel() gives.
    const QImage picture = strip.convertToFormat(QImage::Format_ARGB32);
    const QRgb background = picture.pixel(picture.width() / 2, kFrameWidth);
    const int top = kThumbnailInset;
    const int bottom = picture.height() - kThumbnailInset;
    int start = -1;
    const int end = picture.width() - kFrameWidth;
    for (int x = kFrameWidth; x <= end; ++x) {
        const bool inside = x < end && ColumnDiffers(picture, x, top, bottom, background);
        if (inside && start < 0) start = x;
        if (!inside && start >= 0) {
            thumbnails.push_back(QRect(start, top, x - start, bottom - top));
            start = -1;
        }
    }
    return thumbnails;
}

std::optional<QRect> ShownBounds(const QImage& workArea) {
    if (!Usable(workArea)) return std::nullopt;
    // Rows read as they lie, in the colours pixel() gives.
    const QImage picture = workArea.convertToFormat(QImage::Format_ARGB32);
    const QRgb background = BorderColour(picture);
    const int width = picture.width(), height = picture.height();
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int y = kFrameWidth; y < height - kFrameWidth; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = kFrameWidth; x < width - kFrameWidth; ++x) {
            if (row[x] == background) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = y;
        }
    }
    if (left > right) return std::nullopt;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

AutoPlacer::AutoPlacer(Dialog& dialog, InputInjector& injector,
                       std::function<void(const std::string&)> report)
    : dialog_(dialog), injector_(injector), report_(std::move(report)) {}

std::string AutoPlacer::StatusText() const {
    const DialogItem* status = dialog_.Item(kLayoutStatusLine);
    return status ? status->Text().toStdString() : std::string();
}

void AutoPlacer::Conclude(uint64_t signature, bool left) {
    if (phase_ == Phase::kMatching) {
        if (!left) {
            whyNot_[signature] = StatusText();
            return;
        }
        ++(attemptOnEmpty_ ? first_ : matched_);
        if (report_) report_(StatusText());
        return;
    }
    if (!left) return;
    ++unmatched_;
    const auto why = whyNot_.find(signature);
    const std::string account = why != whyNot_.end() && !why->second.empty() ? why->second : "a photo";
    if (report_) report_(account + "; laid out unmatched to the right");
}

std::string AutoPlacer::Summary() const {
    const int total = first_ + matched_ + unmatched_;
    std::string summary = std::to_string(total) + (total == 1 ? " photo: " : " photos: ");
    if (first_ > 0) summary += "the first placed in the middle, ";
    return summary + std::to_string(matched_) + " placed by matching, " + std::to_string(unmatched_) +
           " laid out unmatched to the right";
}

std::vector<AutoPlacer::Thumbnail> AutoPlacer::Thumbnails(DialogItem& strip) const {
    const QImage picture = strip.DisplayedPicture();
    std::vector<Thumbnail> thumbnails;
    for (const QRect& rect : FindThumbnails(picture)) {
        uint64_t hash = Mix(Mix(kHashOffset, uint32_t(rect.width())), uint32_t(rect.height()));
        const int middle = rect.center().y();
        for (int x = rect.left(); x <= rect.right(); ++x) hash = Mix(hash, picture.pixel(x, middle));
        const int centre = rect.center().x();
        for (int y = rect.top(); y <= rect.bottom(); ++y) hash = Mix(hash, picture.pixel(centre, y));
        thumbnails.push_back(Thumbnail{rect, hash});
    }
    return thumbnails;
}

bool AutoPlacer::ClickIfEnabled(int32_t buttonId) {
    DialogItem* button = dialog_.Item(buttonId);
    if (!button || !button->IsEnabled() || !button->IsVisible()) return false;
    injector_.Click(*button);
    return true;
}

void AutoPlacer::DoubleClick(DialogItem& strip, const Thumbnail& thumbnail) {
    const QPoint centre = thumbnail.rect.center();
    injector_.Press(strip, centre);
    injector_.Release(strip, centre);
    injector_.Press(strip, centre, vlDMModDoubleClick);
    if (DialogManager::Instance().Live(strip.Ref())) injector_.Release(strip, centre);
}

bool AutoPlacer::ScrollToTheRightEnd() {
    DialogItem* bar = dialog_.Item(kLayoutHorizontalBar);
    auto* slider = bar ? qobject_cast<QAbstractSlider*>(bar->Widget()) : nullptr;
    if (!slider || !bar->IsEnabled() || !bar->IsVisible()) return false;
    injector_.DragSliderTo(*bar, slider->maximum());
    return true;
}

void AutoPlacer::DragToWorkArea(DialogItem& strip, DialogItem& workArea, const Thumbnail& thumbnail) {
    // Held at its left edge, the piece lands with that edge at the drop point.
    const QPoint grab(thumbnail.rect.left() + kFrameWidth, thumbnail.rect.center().y());
    QImage shown = workArea.DisplayedPicture();
    std::optional<QRect> composition = ShownBounds(shown);
    const int rightmost = shown.width() - 1 - kFrameWidth;
    // A composition that reaches the view's right edge may go on beyond it:
    // the view is scrolled to its right end first, as a user would, so that
    // the piece lands right of everything placed.
    if (composition && composition->right() + kDropGap >= rightmost && ScrollToTheRightEnd()) {
        shown = workArea.DisplayedPicture();
        composition = ShownBounds(shown);
    }
    const QPoint drop(std::min(composition ? composition->right() + kDropGap : kDropGap, rightmost),
                      composition ? composition->center().y() : shown.height() / 2);

    const QPoint from = strip.Bounds().topLeft() + grab;
    const QPoint to = workArea.Bounds().topLeft() + drop;
    const DialogManager& manager = DialogManager::Instance();
    injector_.Press(strip, grab);
    for (int step = 1; step <= kDragSteps && manager.Live(strip.Ref()); ++step) {
        const QPoint at = from + (to - from) * step / kDragSteps;
        injector_.Move(strip, at - strip.Bounds().topLeft());
    }
    if (manager.Live(strip.Ref())) injector_.Release(strip, to - strip.Bounds().topLeft());
}

void AutoPlacer::StartPass(Phase phase) {
    phase_ = phase;
    placedInPass_ = false;
    tried_.clear();
    rewinding_ = true;
}

bool AutoPlacer::Advance() {
    DialogItem* strip = dialog_.Item(kLayoutStrip);
    DialogItem* workArea = dialog_.Item(kLayoutWorkArea);
    if (!strip || !workArea) return false;
    const std::vector<Thumbnail> thumbnails = Thumbnails(*strip);
    const auto shown = [&thumbnails](uint64_t signature) {
        return std::size_t(
            std::count_if(thumbnails.begin(), thumbnails.end(),
                          [signature](const Thumbnail& t) { return t.signature == signature; }));
    };
    if (attempt_) {
        // A thumbnail that left the strip was placed; a copy of the same
        // photo still showing is another photo and gets its own turn. A piece
        // dragged in may be what the others match against: they get another
        // pass.
        const bool left = shown(attempt_->signature) < attempt_->shownBefore;
        Conclude(attempt_->signature, left);
        if (left) {
            placedInPass_ = true;
            ++placed_;
            tried_.erase(attempt_->signature);
            if (phase_ == Phase::kDragging) StartPass(Phase::kMatching);
        } else if (phase_ == Phase::kDragging) {
            refused_.insert(attempt_->signature);
        }
        attempt_.reset();
    }
    if (rewinding_) {
        if (ClickIfEnabled(kLayoutStripLeft)) return true;
        rewinding_ = false;
    }
    const std::set<uint64_t>& done = phase_ == Phase::kMatching ? tried_ : refused_;
    for (const Thumbnail& thumbnail : thumbnails) {
        if (done.count(thumbnail.signature)) continue;
        attempt_ = Attempt{thumbnail.signature, shown(thumbnail.signature)};
        attemptOnEmpty_ = placed_ == 0 && !ShownBounds(workArea->DisplayedPicture());
        if (phase_ == Phase::kMatching) {
            tried_.insert(thumbnail.signature);
            DoubleClick(*strip, thumbnail);
        } else {
            DragToWorkArea(*strip, *workArea, thumbnail);
        }
        return true;
    }
    // Every thumbnail in view had its turn: the rest of the row, then another pass.
    if (ClickIfEnabled(kLayoutStripRight)) return true;
    if (thumbnails.empty()) return false;
    if (phase_ == Phase::kMatching) {
        // Failures are retried once others were placed; what still fails is dragged in.
        StartPass(placedInPass_ ? Phase::kMatching : Phase::kDragging);
        return true;
    }
    return false;
}

}  // namespace vl::host
