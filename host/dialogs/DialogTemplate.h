// A dialog template as read from the plug-in's resources, and the
// conversion of its template units into pixels from the dialog font.
#pragma once

#include <QFont>
#include <QRect>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VLResources.h"

namespace vl::host {

struct TemplateItem {
    int32_t id = 0;
    std::string type;  // a kVLDM...Type name
    QRect units;       // x, y, width, height in template units
    std::string caption;
    bool enabled = true;
    bool visible = true;
    bool border = false;             // static text: a sunken border
    bool centredVertically = false;  // static text
};

struct DialogTemplate {
    std::string title;
    int32_t widthUnits = 0;
    int32_t heightUnits = 0;
    std::string fontName;
    int32_t pointSize = 8;
    std::vector<TemplateItem> items;
};

// Reads a dialog template resource (its texts resolved to their default
// texts); nullopt with the reason in *error when it is malformed.
std::optional<DialogTemplate> ReadDialogTemplate(const VLResource& resource, std::string* error);

// A text of the plug-in's resources as shown: a "$$$/" key shows the default
// text after its "="; any other text shows as it is.
std::string ResourceText(const char* text);

// The dialog font: the template's font at its size, or the system's sans
// serif at that size when the family is not installed.
QFont DialogFont(const std::string& family, int32_t pointSize);

// Template units: a horizontal unit is a quarter of the font's average
// character width, a vertical unit an eighth of its height; each edge is
// converted on its own and rounded, as the window system does it.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    int32_t X(int32_t units) const;
    int32_t Y(int32_t units) const;
    QRect ToPixels(const QRect& units) const;

private:
    int32_t baseX_;
    int32_t baseY_;
};

}  // namespace vl::host
