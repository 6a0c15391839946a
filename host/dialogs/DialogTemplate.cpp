/*
 * Copies a dialog template resource into the host's own structures and converts its units into
 * pixels. ReadDialogTemplate checks the header and then the items in order, and stops at the first
 * fault, so a caller gets either a complete template or a reason. DialogFont picks the font, and
 * DialogUnits measures it once, in its constructor; later conversions scale from those two base
 * values.
 */
#include "dialogs/DialogTemplate.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <cstring>

#include "dialogs/DialogItem.h"

namespace vl::host {

namespace {

constexpr char kLocalizationPrefix[] = "$$$/";
// The average character width is measured over the alphabet, as the window
// system does for dialog base units.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int32_t kUnitsPerCharWidth = 4;
constexpr int32_t kUnitsPerCharHeight = 8;

// units * base / divisor, rounded half up as the window system's MulDiv does.
int32_t Scale(int32_t units, int32_t base, int32_t divisor) {
    // The product is formed in 64 bits, so it cannot overflow. Negative products are negated,
    // rounded and negated back, so halves move away from zero on both sides: 3 units at base 6
    // over 4 give (18 + 2) / 4 = 5, and -3 units give -5.
    const int64_t product = int64_t(units) * base;
    const int64_t half = divisor / 2;
    return int32_t(product >= 0 ? (product + half) / divisor : -((-product + half) / divisor));
}

}  // namespace

std::string ResourceText(const char* text) {
    if (!text) return {};
    if (std::strncmp(text, kLocalizationPrefix, sizeof kLocalizationPrefix - 1) == 0) {
        // Only the first "=" splits key from text, so the text may hold further ones:
        // "$$$/Dialog/Sum=a=b" shows "a=b". A key without "=" falls through and is shown whole.
        if (const char* equals = std::strchr(text, '=')) return equals + 1;
    }
    return text;
}

std::optional<DialogTemplate> ReadDialogTemplate(const VLResource& resource, std::string* error) {
    const auto fail = [error](const std::string& reason) -> std::optional<DialogTemplate> {
        *error = reason;
        return std::nullopt;
    };
    if (!resource.data || resource.size < sizeof(VLDialogTemplate))
        return fail("the template resource is too small");
    const auto& source = *static_cast<const VLDialogTemplate*>(resource.data);
    if (source.version != vlDialogTemplateVersion)
        return fail("template format version " + std::to_string(source.version) + " is not supported");
    if (source.width <= 0 || source.height <= 0) return fail("the template has no size");
    // A null item list is accepted when the count is zero. Rejecting negative counts here also
    // keeps the cast to size_t for reserve below from turning one into a huge number.
    if (source.itemCount < 0 || (source.itemCount > 0 && !source.items))
        return fail("the template's item list is missing");

    DialogTemplate result;
    result.title = ResourceText(source.title);
    result.widthUnits = source.width;
    result.heightUnits = source.height;
    result.fontName = source.fontName ? source.fontName : "";
    result.pointSize = source.fontPoints > 0 ? source.fontPoints : result.pointSize;
    result.items.reserve(std::size_t(source.itemCount));
    for (int32_t i = 0; i < source.itemCount; ++i) {
        const VLDialogTemplateItem& entry = source.items[i];
        const std::string where =
            "template item " + std::to_string(i) + " (id " + std::to_string(entry.id) + ")";
        const std::optional<ItemKind> kind = KindOfTypeName(entry.typeName);
        // The dialog frame is a known kind but not one an item may have, so it is refused like an
        // unknown name.
        if (!kind || *kind == ItemKind::kDialogFrame)
            return fail(where + " has an unknown type \"" + (entry.typeName ? entry.typeName : "") + "\"");
        if (entry.width < 0 || entry.height < 0) return fail(where + " has a negative size");
        for (const TemplateItem& earlier : result.items)
            if (earlier.id == entry.id) return fail(where + " repeats an id");
        TemplateItem item;
        item.id = entry.id;
        item.type = entry.typeName;
        item.units = QRect(entry.x, entry.y, entry.width, entry.height);
        item.caption = ResourceText(entry.caption);
        item.enabled = !(entry.flags & vlTemplateItemDisabled);
        item.visible = !(entry.flags & vlTemplateItemHidden);
        item.border = entry.flags & vlTemplateItemBorder;
        item.centredVertically = entry.flags & vlTemplateItemCenterVertically;
        result.items.push_back(std::move(item));
    }
    return result;
}

QFont DialogFont(const std::string& family, int32_t pointSize) {
    const QString name = QString::fromStdString(family);
    // An installed family is looked up first, because QFont itself would quietly substitute
    // another font for an unknown name.
    QFont font = !name.isEmpty() && QFontDatabase::families().contains(name, Qt::CaseInsensitive)
                     ? QFont(name)
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(pointSize);
    return font;
}

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int alphabetWidth = metrics.horizontalAdvance(QString::fromLatin1(kAlphabet));
    // The width of the alphabet over its length, rounded to whole pixels.
    constexpr int kHalfAlphabet = (sizeof kAlphabet - 1) / 2;
    // Dividing by half the length gives twice the average width, so adding one and halving rounds
    // it. An alphabet 340 pixels wide gives 340 / 26 = 13, then 14 / 2 = 7; the exact average is
    // about 6.5.
    baseX_ = (alphabetWidth / kHalfAlphabet + 1) / 2;
    baseY_ = metrics.height();
}

int32_t DialogUnits::X(int32_t units) const {
    return Scale(units, baseX_, kUnitsPerCharWidth);
}

int32_t DialogUnits::Y(int32_t units) const {
    return Scale(units, baseY_, kUnitsPerCharHeight);
}

QRect DialogUnits::ToPixels(const QRect& units) const {
    const int32_t left = X(units.x());
    const int32_t top = Y(units.y());
    // The size is the distance between converted edges, so items that share an edge in units share
    // it in pixels. With a base of 7, x 1 and width 2 give edges 2 and 5, a width of 3, where X(2)
    // alone would give 4.
    return QRect(left, top, X(units.x() + units.width()) - left, Y(units.y() + units.height()) - top);
}

}  // namespace vl::host
