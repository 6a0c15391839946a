// The plug-in's result text read back: one line per photo with its name,
// whether it was used and the four corners of its placed quadrilateral in
// full-size pixels (top-left, top-right, bottom-right, bottom-left).
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace vl::host {

struct PlacedPhoto {
    std::string name;
    bool used = false;
    std::array<double, 8> corners{};  // x0 y0 x1 y1 x2 y2 x3 y3
};

class ResultTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Lines are separated by TAB and line feed, fields "key=value" by TAB.
// Throws ResultTextError naming the line for a line without fName, fUsed or
// eight corner numbers.
std::vector<PlacedPhoto> ParseResultText(const std::string& text);

}  // namespace vl::host
