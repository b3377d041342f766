#include "ui/wrapping_label.h"

#include <algorithm>

namespace ui {

WrappingLabel::WrappingLabel(const QString& text, int wrap_width, QWidget* parent)
    : QLabel(text, parent) {
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setMaximumWidth(wrap_width);
}

int WrappingLabel::heightForWidth(int width) const {
    // A layout asks at the width of the label's cell, which may be wider than the label can be;
    // the text then takes more lines than that width would need.
    return QLabel::heightForWidth(std::min(width, maximumWidth()));
}

}  // namespace ui
