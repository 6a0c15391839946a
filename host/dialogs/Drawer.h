// A drawer: the pen and fill of the drawer suite on a QPainter. Its address
// is also its platform port, on which the pixel display draws.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRect>
#include <memory>

#include "VLDialogSuites.h"

namespace vl::host {

class DialogItem;

class Drawer {
public:
    // Draws with a painter that someone else owns (a draw callback's).
    explicit Drawer(QPainter& painter);
    // Draws on the item's drawing surface outside a draw callback; what it
    // drew reaches the screen when the drawer is destroyed.
    explicit Drawer(DialogItem& item);
    ~Drawer();
    Drawer(const Drawer&) = delete;
    Drawer& operator=(const Drawer&) = delete;

    VLDMDrawerRef Ref() { return reinterpret_cast<VLDMDrawerRef>(this); }
    VLDMPlatformPort Port() { return static_cast<VLDMPlatformPort>(this); }
    QPainter& Painter() { return *painter_; }
    // Whether the drawer was made for a window (and is released by the plug-in).
    bool MadeForWindow() const { return ownPainter_ != nullptr; }

    // False for an index without a colour.
    bool SetColorIndex(int32_t index);
    void SetColor(const QColor& color) { color_ = color; }
    void FramePolygon(const VLHostPoint* points, int32_t count);
    void FrameRect(const QRect& rect);
    void FillRect(const QRect& rect);
    // Called before drawing on rect (painter coordinates); covered: every
    // pixel of rect will be painted opaquely.
    void Prepare(const QRect& rect, bool covered);
    // Records that rect (painter coordinates) was drawn on.
    void Touch(const QRect& rect) { touched_ |= rect; }

private:
    void UsePen();

    std::unique_ptr<QPainter> ownPainter_;
    QPainter* painter_;
    DialogItem* item_ = nullptr;
    QRect touched_;
    QColor color_ = Qt::black;
};

}  // namespace vl::host
