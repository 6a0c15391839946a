// The status line's account of the last placement by matching (a double
// click on a thumbnail): the photo placed, the placed photo it was matched
// against, the stage that found the match and its confidence; or, when it
// stays in the strip, that no match was found and why. The account stays in
// the status line until the next press on a canvas, so that a user (and a
// driver that reads the status line) learns what became of the photo.
#pragma once

#include <cstddef>

namespace vl {

struct CompositionAdjustment;
struct MatchOutcome;

class PlacementReport {
public:
    // The photo name placed by matching, or left in the strip.
    void Matched(const char* name, const MatchOutcome& outcome);
    // The first photo, placed where nothing could be matched against.
    void PlacedFirst(const char* name);
    // Adds what the adjustment of the whole composition after the placement
    // came to, when it changed something or failed.
    void Adjusted(const CompositionAdjustment& adjustment);
    void Clear() { text_[0] = 0; }

    bool IsEmpty() const { return text_[0] == 0; }
    const char* Text() const { return text_; }

    // The status line's account of an adjustment: the images adjusted and
    // the residual before and after, the matches set aside; or that it
    // failed. Empty when it changed nothing.
    static void Describe(const CompositionAdjustment& adjustment, char* text, std::size_t capacity);

private:
    // Room for two long names and the texts around them; a longer account
    // is cut, as the status line would cut it.
    static constexpr std::size_t kCapacity = 1024;
    char text_[kCapacity] = {};
};

}  // namespace vl
