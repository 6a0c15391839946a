/*
 * Turns the plug-in's result text into a list of placed photos, one for each line that is not
 * blank. ParseResultText cuts the text into lines and ParseLine splits each at tabs into key=value
 * fields. The first bad line throws with its number, so no partial list is returned.
 */
#include "app/ResultText.h"

#include <charconv>
#include <cstring>
#include <sstream>

namespace vl::host {

namespace {

// The value of key on line, or null when absent.
const std::string* Field(const std::vector<std::pair<std::string, std::string>>& fields, const char* key) {
    // The first of several equal keys wins. The pointer leads into fields and is valid only while
    // they are.
    for (const auto& [name, value] : fields)
        if (name == key) return &value;
    return nullptr;
}

PlacedPhoto ParseLine(const std::string& line, int number) {
    std::vector<std::pair<std::string, std::string>> fields;
    std::istringstream input(line);
    for (std::string field; std::getline(input, field, '\t');) {
        // Only the first '=' separates, so fName=a=b.jpg keeps the name a=b.jpg. Fields without
        // one are ignored.
        const std::size_t equals = field.find('=');
        if (equals != std::string::npos)
            fields.emplace_back(field.substr(0, equals), field.substr(equals + 1));
    }
    const std::string where = "result text line " + std::to_string(number) + ": ";
    const std::string* name = Field(fields, "fName");
    const std::string* used = Field(fields, "fUsed");
    const std::string* corners = Field(fields, "fCorners");
    if (!name || !used || !corners) throw ResultTextError(where + "fName, fUsed or fCorners missing");
    if (*used != "true" && *used != "false") throw ResultTextError(where + "fUsed is neither true nor false");
    PlacedPhoto photo{*name, *used == "true", {}};
    // The plug-in writes its numbers in the C locale, whatever the program's is.
    const char* at = corners->c_str();
    const char* end = at + corners->size();
    // from_chars does not skip leading spaces, so the loop does. Text after the eighth number is
    // not looked at.
    for (double& value : photo.corners) {
        while (at < end && *at == ' ') ++at;
        const auto [stop, error] = std::from_chars(at, end, value);
        if (error != std::errc()) throw ResultTextError(where + "fewer than eight corner numbers");
        at = stop;
    }
    return photo;
}

}  // namespace

std::vector<PlacedPhoto> ParseResultText(const std::string& text) {
    std::vector<PlacedPhoto> photos;
    std::size_t start = 0;
    // Blank lines are counted too, so error messages give the line's true position. After a final
    // newline, start equals the size and one last empty line is skipped.
    for (int number = 1; start <= text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\t') line.pop_back();
        if (!line.empty()) photos.push_back(ParseLine(line, number));
        start = end + 1;
    }
    return photos;
}

}  // namespace vl::host
