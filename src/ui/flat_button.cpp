#include "ui/flat_button.h"

#include <QEvent>

namespace ui {

FlatButton::FlatButton(const QString& text, const QString& style_template, const QString& face,
                       QWidget* parent)
    : QPushButton(text, parent), style_template_(style_template) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Return and keypad Enter press the focused button, as Space does and as Windows users
    // expect; outside a dialog Qt leaves both keys to auto-default buttons only.
    setAutoDefault(true);
    set_face(face);
}

void FlatButton::set_face(const QString& face) {
    if (face == face_) return;
    face_ = face;
    setStyleSheet(style_template_.arg(face_));
}

HoverBinding::HoverBinding(FlatButton* button, const QString& bg_normal, const QString& bg_hover)
    : QObject(button), button_(button), bg_normal_(bg_normal), bg_hover_(bg_hover) {
    button_->installEventFilter(this);
}

bool HoverBinding::eventFilter(QObject* watched, QEvent* event) {
    // Only the pointer's crossings change the face, so a button enabled again under a resting
    // pointer keeps its normal face until the pointer enters anew.
    if (watched == button_ && button_->isEnabled()) {
        if (event->type() == QEvent::Enter) button_->set_face(bg_hover_);
        if (event->type() == QEvent::Leave) button_->set_face(bg_normal_);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace ui
