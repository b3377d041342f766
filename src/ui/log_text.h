// The run log: read-only text whose height is counted in lines of its own font.
#pragma once

#include <QPlainTextEdit>
#include <QSize>

namespace ui {

/// A read-only multi-line text that asks the layout for `lines` lines of its font and keeps
/// `minimum_lines` lines when the window is at its smallest.
class LogText : public QPlainTextEdit {
    Q_OBJECT

public:
    /// Empty log inside `parent`, with `padding_x` and `padding_y` pixels around the text.
    LogText(int lines, int minimum_lines, int padding_x, int padding_y, QWidget* parent);

    /// Keeps `lines` lines at the smallest, from the next layout pass on.
    void set_minimum_lines(int lines);

    /// Height in pixels that shows `lines` lines of the current font.
    int height_for_lines(int lines) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int lines_;
    int minimum_lines_;
    int padding_y_;
};

}  // namespace ui
