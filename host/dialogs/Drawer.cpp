/*
 * Paints outlines and fills in the current colour through a QPainter, either a borrowed one or one
 * opened on an item's drawing surface. Each drawing call has the item prepare the area, paints,
 * and adds the area to touched_. The destructor hands that joined area to the item. A drawer is
 * registered with the dialog manager from construction to destruction.
 */
#include "dialogs/Drawer.h"

#include <QPolygon>
#include <vector>

#include "dialogs/DialogItem.h"
#include "dialogs/DialogManager.h"

namespace vl::host {

namespace {

struct IndexedColor {
    int32_t index;
    QRgb rgb;
};

constexpr IndexedColor kIndexedColors[] = {
    {vlDMColorBlack, qRgb(0, 0, 0)},   {vlDMColorWhite, qRgb(255, 255, 255)}, {vlDMColorRed, qRgb(255, 0, 0)},
    {vlDMColorGreen, qRgb(0, 255, 0)}, {vlDMColorBlue, qRgb(0, 0, 255)},
};

}  // namespace

Drawer::Drawer(QPainter& painter) : painter_(&painter) {
    DialogManager::Instance().Register(this);
}

Drawer::Drawer(DialogItem& item)
    : ownPainter_(std::make_unique<QPainter>(&item.DrawingSurface())),
      painter_(ownPainter_.get()),
      item_(&item) {
    DialogManager::Instance().Register(this);
}

Drawer::~Drawer() {
    DialogManager::Instance().Unregister(this);
    if (!ownPainter_) return;
    // Painting must end before the item is told of the change, so that no painter is still active
    // on the surface.
    ownPainter_->end();
    if (item_ && DialogManager::Instance().Live(item_->Ref())) item_->SurfaceChanged(touched_);
}

bool Drawer::SetColorIndex(int32_t index) {
    for (const IndexedColor& entry : kIndexedColors) {
        if (entry.index == index) {
            color_ = QColor::fromRgb(entry.rgb);
            return true;
        }
    }
    return false;
}

void Drawer::Prepare(const QRect& rect, bool covered) {
    if (item_) item_->PrepareSurface(*painter_, rect, covered);
}

void Drawer::UsePen() {
    painter_->setPen(QPen(color_, 0));  // cosmetic: one pixel at any transform
    painter_->setBrush(Qt::NoBrush);
    painter_->setRenderHint(QPainter::Antialiasing, false);
}

void Drawer::FramePolygon(const VLHostPoint* points, int32_t count) {
    if (count <= 0) return;
    QPolygon polygon;
    polygon.reserve(count);
    for (int32_t i = 0; i < count; ++i) polygon << QPoint(points[i].h, points[i].v);
    const QRect bounds = polygon.boundingRect().adjusted(0, 0, 1, 1);
    // An outline leaves the pixels inside it unpainted, so the area is not announced as covered.
    Prepare(bounds, false);
    UsePen();
    painter_->drawPolygon(polygon);
    Touch(bounds);
}

void Drawer::FrameRect(const QRect& rect) {
    if (rect.isEmpty()) return;
    Prepare(rect, false);
    UsePen();
    // A one-pixel pen draws one pixel beyond the given width and height, so a 10 by 5 rectangle is
    // drawn as 9 by 4 to stay inside its bounds.
    painter_->drawRect(rect.adjusted(0, 0, -1, -1));
    Touch(rect);
}

void Drawer::FillRect(const QRect& rect) {
    if (rect.isEmpty()) return;
    Prepare(rect, true);
    painter_->fillRect(rect, color_);
    Touch(rect);
}

}  // namespace vl::host
