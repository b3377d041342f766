// A label whose text wraps at a fixed width, however wide its place in the layout.
#pragma once

#include <QLabel>

namespace ui {

/// Word-wrapped label at most `wrap_width` pixels wide that always asks for the height of its
/// text at the width it will really have.
class WrappingLabel : public QLabel {
    Q_OBJECT

public:
    WrappingLabel(const QString& text, int wrap_width, QWidget* parent);

    /// The height of the text wrapped at `width`, or at the wrap width when that is narrower.
    int heightForWidth(int width) const override;
};

}  // namespace ui
