#include "ui/log_text.h"

#include <QFontMetrics>
#include <QTextDocument>

namespace ui {

LogText::LogText(int lines, int minimum_lines, int padding_x, int padding_y, QWidget* parent)
    : QPlainTextEdit(parent), lines_(lines), minimum_lines_(minimum_lines), padding_y_(padding_y) {
    setReadOnly(true);
    // Margins around the viewport rather than style padding, so the height of n lines is known
    // before the style has been applied.
    setViewportMargins(padding_x, padding_y, padding_x, padding_y);
    document()->setDocumentMargin(0);
}

void LogText::set_minimum_lines(int lines) {
    minimum_lines_ = lines;
    updateGeometry();
}

int LogText::height_for_lines(int lines) const {
    return lines * fontMetrics().lineSpacing() + 2 * padding_y_ + 2 * frameWidth();
}

QSize LogText::sizeHint() const {
    return {QPlainTextEdit::sizeHint().width(), height_for_lines(lines_)};
}

QSize LogText::minimumSizeHint() const {
    return {QPlainTextEdit::minimumSizeHint().width(), height_for_lines(minimum_lines_)};
}

}  // namespace ui
