// The texts the perspective operations show.
#pragma once

namespace vl {

// Takes two ints, in this order: the number of the one in hand, then the total. The part before
// the equals sign is the key the text is looked up by, and what follows it is the default wording.
inline constexpr const char kPerspCorrectText[] =
    "$$$/CorvanePlugin/Shared/Vistaloom/Status/PerspCorrect=Correcting %d of %d...";
inline constexpr const char kBlendResultText[] =
    "$$$/CorvanePlugin/Shared/Vistaloom/Status/BlendResult=Blending result...";
// The literals join into one string, so the space that ends the first one keeps the words apart.
inline constexpr const char kNoConvergeText[] =
    "$$$/CorvanePlugin/Shared/Vistaloom/Status/NoConverge=Vistaloom was not able to automatically correct "
    "the perspective for all of the images.";
// Names the photos a correction left where they were (%s: the names,
// separated by commas).
inline constexpr const char kNotCorrectedText[] =
    "$$$/CorvanePlugin/Shared/Vistaloom/Status/NotCorrected=Perspective not corrected: %s";
inline constexpr const char kBadPerspText[] =
    "$$$/CorvanePlugin/Shared/Vistaloom/Error/BadPersp=The perspective distortion for this image is too "
    "severe to render.  Turn off Perspective to move the image.";
inline constexpr const char kBadPersp1Text[] =
    "$$$/CorvanePlugin/Shared/Vistaloom/Error/BadPersp1=The perspective distortion for some images is too "
    "severe to render.";
inline constexpr const char kShiftPerspText[] =
    "$$$/CorvanePlugin/Shared/Vistaloom/Error/ShiftPersp=Changing Perspective...";
// RefineAgainst shows this once its flow has improved the placement, just before the new corners
// are set; a confirmed or failed refinement returns without it.
inline constexpr const char kFinalMapText[] =
    "$$$/CorvanePlugin/Shared/Vistaloom/Status/FinalMap=Final correction...";
// Carries no lookup key, unlike the other texts here.
inline constexpr const char kNoConvergeReason[] = "Perspective correction did not converge";

}  // namespace vl
