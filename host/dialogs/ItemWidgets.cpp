/*
 * Paints the controls behind dialog items and forwards the window's close, resize and show events
 * to its Dialog. PictureButton and FrameWidget paint in two stages: their own look through a local
 * painter, then whatever the item adds in PaintExtras; a user item leaves its whole surface to the
 * item. The setters store a value and call update(), so a change appears with the next paint
 * event. Items and dialog are held by reference and must outlive the widgets' events.
 */
#include "dialogs/ItemWidgets.h"

#include <QCloseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

#include "dialogs/Dialog.h"

namespace vl::host {

namespace {

// Caption of a captioned frame: indent from the left edge and the gap
// between the outline and the text.
constexpr int kCaptionIndent = 6;
constexpr int kCaptionGap = 2;

}  // namespace

DialogWindow::DialogWindow(Dialog& dialog, bool resizable)
    : QWidget(nullptr, resizable ? Qt::Dialog : Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      dialog_(dialog) {
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void DialogWindow::closeEvent(QCloseEvent* event) {
    // The window stays until the run ends; closing it is a close request.
    event->ignore();
    // Once the run has ended there is no second request, but the close event is still ignored.
    if (!dialog_.Ended()) dialog_.RequestClose();
}

void DialogWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Qt holds back the resize event of a hidden window and sends it just before the show event,
    // so this can run ahead of WindowShown.
    dialog_.WindowResized();
}

void DialogWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    dialog_.WindowShown();
}

UserItemWidget::UserItemWidget(DialogItem& item, QWidget* parent) : QWidget(parent), item_(item) {
    // Qt does not clear the background of an opaque widget, so PaintUserItem has to cover the
    // exposed area or old pixels stay there.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
}

void UserItemWidget::paintEvent(QPaintEvent* event) {
    item_.PaintUserItem(*this, *event);
}

PictureButton::PictureButton(DialogItem& item, bool radio, QWidget* parent)
    : QAbstractButton(parent), item_(item) {
    // With nextCheckState() empty, a click leaves the checked state alone; it changes through
    // setChecked(), which Qt ignores on the non-checkable kind.
    setCheckable(radio);
    setAutoExclusive(false);
}

void PictureButton::SetPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
}

void PictureButton::SetSelectedPicture(const QPixmap& picture) {
    selected_ = picture;
    update();
}

void PictureButton::SetBare(bool bare) {
    bare_ = bare;
    update();
}

void PictureButton::paintEvent(QPaintEvent* event) {
    {
        // The inner scope ends this painter before PaintExtras runs, because Qt allows a widget
        // one active painter at a time.
        QPainter painter(this);
        const bool selected = isDown() || isChecked();
        if (!bare_) {
            QStyleOptionButton option;
            option.initFrom(this);
            option.state |= selected ? QStyle::State_Sunken : QStyle::State_Raised;
            style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);
        }
        // Without a selected picture the normal one stays, and the sunken bevel alone shows the
        // press unless the button is bare.
        QPixmap shown = selected && !selected_.isNull() ? selected_ : picture_;
        if (!shown.isNull()) {
            if (!isEnabled()) {
                QStyleOption option;
                option.initFrom(this);
                shown = style()->generatedIconPixmap(QIcon::Disabled, shown, &option);
            }
            // Turns device pixels into layout units: a 64x64 picture with ratio 2 takes 32x32 and
            // starts at (4, 4) in a 40x40 button. It is not scaled to fit.
            QRect place(QPoint(), shown.size() / shown.devicePixelRatio());
            place.moveCenter(rect().center());
            painter.drawPixmap(place, shown);
        }
    }
    item_.PaintExtras(*this, *event);
}

FrameWidget::FrameWidget(DialogItem& item, QWidget* parent)
    : QWidget(parent), item_(item), style_(vlDMFrameLine) {}

void FrameWidget::SetStyle(int32_t style) {
    style_ = style;
    update();
}

void FrameWidget::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void FrameWidget::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        QRect outline = rect();
        int captionWidth = 0;
        if (style_ == vlDMFrameCaptioned && !caption_.isEmpty()) {
            const QFontMetrics metrics = fontMetrics();
            // The line runs through the middle of the caption: with a font height of 16 it lies at
            // y = 8, while the text box covers 0 to 15.
            outline.setTop(metrics.height() / 2);
            captionWidth = metrics.horizontalAdvance(caption_) + 2 * kCaptionGap;
        }
        switch (style_) {
            case vlDMFrameNone:
                break;
            case vlDMFrameLine:
                painter.setPen(Qt::black);
                painter.drawRect(outline.adjusted(0, 0, -1, -1));
                break;
            case vlDMFrameSunken: {
                QStyleOptionFrame option;
                option.initFrom(this);
                option.rect = outline;
                option.lineWidth = 1;
                option.midLineWidth = 0;
                option.frameShape = QFrame::Panel;
                option.state |= QStyle::State_Sunken;
                style()->drawPrimitive(QStyle::PE_Frame, &option, &painter, this);
                break;
            }
            case vlDMFrameEtched:
            case vlDMFrameCaptioned:
            default:
                // An etched line on the outline itself: dark, with a light line
                // one pixel inside and below it.
                painter.setPen(palette().color(QPalette::Mid));
                painter.drawRect(outline.adjusted(0, 0, -2, -2));
                painter.setPen(palette().color(QPalette::Light));
                // In an outline 100 pixels wide the dark line spans columns 0 to 98 and this one 1
                // to 99, so both stay inside the widget.
                painter.drawRect(outline.adjusted(1, 1, -1, -1));
                break;
        }
        if (captionWidth > 0) {
            const QRect caption(kCaptionIndent, 0, captionWidth, fontMetrics().height());
            // Has to follow the frame: the fill cuts the gap in the outline that the text sits in.
            painter.fillRect(caption, palette().color(QPalette::Window));
            painter.setPen(
                palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
            painter.drawText(caption, Qt::AlignCenter, caption_);
        }
    }
    item_.PaintExtras(*this, *event);
}

}  // namespace vl::host
