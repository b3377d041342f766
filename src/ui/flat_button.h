// A flat push button whose face colour can change at run time (hover, running state) while its
// other per-state colours stay as its style says.
#pragma once

#include <QPushButton>
#include <QString>

namespace ui {

/// Push button styled by a style sheet template in which "%1" stands for the face colour.
class FlatButton : public QPushButton {
    Q_OBJECT

public:
    /// A button showing `text`, styled by `style_template` with face `face`; pointing-hand cursor,
    /// focus from the keyboard only; Space, Return and keypad Enter press it.
    FlatButton(const QString& text, const QString& style_template, const QString& face,
               QWidget* parent);

    /// The current face colour ("#F36E22").
    const QString& face() const noexcept { return face_; }
    /// Changes the face colour; the pressed and disabled rules of the template still apply.
    void set_face(const QString& face);

private:
    QString style_template_;
    QString face_;
};

/// Turns a button's face to `bg_hover` when the pointer enters it and back to `bg_normal` when
/// it leaves; a disabled button ignores the pointer. Owned by the button.
class HoverBinding : public QObject {
    Q_OBJECT

public:
    /// Attaches to `button`.
    HoverBinding(FlatButton* button, const QString& bg_normal, const QString& bg_hover);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FlatButton* button_;
    QString bg_normal_;
    QString bg_hover_;
};

}  // namespace ui
