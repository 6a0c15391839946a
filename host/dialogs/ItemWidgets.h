// The widgets behind dialog items and the dialog's window. Each hands its
// paint event to its DialogItem so that draw callbacks and drawings made
// outside a draw callback appear on top of the widget's own look.
#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QWidget>

#include "dialogs/DialogItem.h"

namespace vl::host {

class Dialog;

// The top-level window of a dialog. Closing it is the dialog manager's cancel.
class DialogWindow : public QWidget {
public:
    DialogWindow(Dialog& dialog, bool resizable);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Dialog& dialog_;
};

// A built-in control whose item may draw on top of it.
template <class Base>
class ItemWidget : public Base {
public:
    ItemWidget(DialogItem& item, QWidget* parent) : Base(parent), item_(item) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        Base::paintEvent(event);
        item_.PaintExtras(*this, *event);
    }

private:
    DialogItem& item_;
};

// A user item: its surface, drawn by the draw callback.
class UserItemWidget : public QWidget {
public:
    UserItemWidget(DialogItem& item, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DialogItem& item_;
};

// A button showing a picture, and another one while pressed or on; the
// radio kind shows the selected picture while on and does not toggle itself.
class PictureButton : public QAbstractButton {
public:
    PictureButton(DialogItem& item, bool radio, QWidget* parent);
    void SetPicture(const QPixmap& picture);
    void SetSelectedPicture(const QPixmap& picture);
    void SetBare(bool bare);

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    DialogItem& item_;
    QPixmap picture_;
    QPixmap selected_;
    bool bare_ = false;
};

// A drawn outline in one of the frame styles; the captioned style shows the
// item's text at its top-left.
class FrameWidget : public QWidget {
public:
    FrameWidget(DialogItem& item, QWidget* parent);
    void SetStyle(int32_t style);
    void SetCaption(const QString& caption);
    const QString& Caption() const { return caption_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DialogItem& item_;
    int32_t style_;
    QString caption_;
};

}  // namespace vl::host
