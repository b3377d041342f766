// An observable text: the value behind an entry or a label, bound both ways to its widget.
#pragma once

#include <QObject>
#include <QString>

namespace ui {

/// A text value that announces every change; entries and labels bind to it.
class TextValue : public QObject {
    Q_OBJECT

public:
    /// A value holding `initial`, owned by `parent`.
    explicit TextValue(const QString& initial = {}, QObject* parent = nullptr);

    /// The current text.
    const QString& get() const noexcept { return text_; }
    /// Replaces the text; announces it only when it differs.
    void set(const QString& text);

signals:
    /// The text changed to `text`.
    void changed(const QString& text);

private:
    QString text_;
};

}  // namespace ui
