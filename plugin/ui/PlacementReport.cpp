/*
 * Words the status text for a placement into one fixed buffer, using printf formats that Localize
 * looks up by key. Matched and PlacedFirst overwrite the buffer, while Adjusted appends to what it
 * holds and so has to run after them. Describe words an adjustment into a caller's buffer and
 * touches no member, which lets Adjusted build the addition apart before joining it on.
 */
#include "ui/PlacementReport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "assembly/CanvasMatching.h"
#include "assembly/CompositionAdjustment.h"
#include "base/StatusText.h"
#include "model/TPiece.h"

namespace vl {
namespace {

// The conversions must agree in order and type with the arguments Matched passes: three strings,
// then a floating-point confidence.
constexpr char kMatchedKey[] =
    "$$$/CorvanePlugin/Shared/Vistaloom/Status/Matched=%s placed by matching against %s (%s, confidence "
    "%.1f)";
constexpr char kShiftStageKey[] = "$$$/CorvanePlugin/Shared/Vistaloom/Status/ShiftStage=shift match";
constexpr char kFeatureStageKey[] = "$$$/CorvanePlugin/Shared/Vistaloom/Status/FeatureStage=feature match";
constexpr char kNoMatchKey[] = "$$$/CorvanePlugin/Shared/Vistaloom/Status/NoMatch=No match found for %s: %s";
constexpr char kNothingMatchesKey[] =
    "$$$/CorvanePlugin/Shared/Vistaloom/Status/NothingMatches=no part of it matches a placed photo";
constexpr char kOverlapDisagreesKey[] =
    "$$$/CorvanePlugin/Shared/Vistaloom/Status/OverlapDisagrees=the best match found does not agree where "
    "the "
    "photos would overlap";
constexpr char kMatcherFailedKey[] =
    "$$$/CorvanePlugin/Shared/Vistaloom/Status/MatcherFailed=the feature matcher failed on it";
constexpr char kTooSmallKey[] =
    "$$$/CorvanePlugin/Shared/Vistaloom/Status/TooSmall=it is too small to be matched";
constexpr char kAdjustedKey[] =
    "$$$/CorvanePlugin/Shared/Vistaloom/Status/Adjusted=Adjusted %d images: %.2f px to %.2f px";
constexpr char kSetAsideKey[] = "$$$/CorvanePlugin/Shared/Vistaloom/Status/SetAside=, %d matches set aside";
constexpr char kAdjustmentFailedKey[] =
    "$$$/CorvanePlugin/Shared/Vistaloom/Status/AdjustmentFailed=The adjustment failed: the placements are "
    "kept";
constexpr char kPlacedFirstKey[] =
    "$$$/CorvanePlugin/Shared/Vistaloom/Status/PlacedFirst=%s placed in the middle of the work area";

// A failure without a case of its own falls to the nothing-matches reason.
const char* ReasonKey(PlacementFailure failure) {
    switch (failure) {
        case PlacementFailure::kRefusedByCheck:
            return kOverlapDisagreesKey;
        case PlacementFailure::kLibraryFailure:
            return kMatcherFailedKey;
        case PlacementFailure::kTooSmall:
            return kTooSmallKey;
        default:
            return kNothingMatchesKey;
    }
}

// The localised text of key, kept: Localize's buffer serves one text only.
struct LocalText {
    static constexpr std::size_t kCapacity = 256;
    // A text over 255 characters is cut; snprintf still terminates it.
    explicit LocalText(const char* key) { std::snprintf(text, kCapacity, "%s", Localize(key)); }
    char text[kCapacity];
};

// A null pointer given to %s is undefined behaviour, so a missing name prints as nothing.
const char* NameOf(const char* name) {
    return name ? name : "";
}

}  // namespace

// A placed outcome must carry a neighbour, whose name is read here; one not placed needs only its
// failure.
void PlacementReport::Matched(const char* name, const MatchOutcome& outcome) {
    if (!outcome.placed) {
        // Copied first, since looking up the format below reuses Localize's buffer.
        const LocalText reason(ReasonKey(outcome.failure));
        std::snprintf(text_, kCapacity, Localize(kNoMatchKey), NameOf(name), reason.text);
        return;
    }
    // Any stage other than kFeatures is reported as the shift match.
    const LocalText stage(outcome.stage == PlacementStage::kFeatures ? kFeatureStageKey : kShiftStageKey);
    std::snprintf(text_, kCapacity, Localize(kMatchedKey), NameOf(name), NameOf(outcome.neighbour->GetName()),
                  stage.text, outcome.confidence);
}

void PlacementReport::PlacedFirst(const char* name) {
    std::snprintf(text_, kCapacity, Localize(kPlacedFirstKey), NameOf(name));
}

void PlacementReport::Adjusted(const CompositionAdjustment& adjustment) {
    char account[kCapacity];
    Describe(adjustment, account, kCapacity);
    // Leaving here keeps the earlier text free of a trailing separator.
    if (account[0] == 0) return;
    const std::size_t length = std::strlen(text_);
    // After "A placed in the middle of the work area" this adds ". Adjusted 3 images: 1.50 px to
    // 0.40 px"; with no earlier text the separator is left out.
    std::snprintf(text_ + length, kCapacity - length, "%s%s", length > 0 ? ". " : "", account);
}

void PlacementReport::Describe(const CompositionAdjustment& adjustment, char* text, std::size_t capacity) {
    if (capacity == 0) return;
    text[0] = 0;
    if (adjustment.status == AdjustmentStatus::kFailed) {
        std::snprintf(text, capacity, "%s", Localize(kAdjustmentFailedKey));
        return;
    }
    if (!adjustment.Adjusted()) return;
    const int written = std::snprintf(text, capacity, Localize(kAdjustedKey), adjustment.pieces,
                                      adjustment.startRms, adjustment.finalRms);
    // snprintf returns the length the whole text would need, or a negative value on error. With
    // capacity 1024, a result of 1100 becomes 1023, so the addition below still has one byte for
    // its terminator, and -1 becomes 0.
    const std::size_t length = std::min(std::size_t(std::max(written, 0)), capacity - 1);
    if (adjustment.setAside > 0)
        std::snprintf(text + length, capacity - length, Localize(kSetAsideKey), adjustment.setAside);
}

}  // namespace vl
