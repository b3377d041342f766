#include "ui/text_value.h"

namespace ui {

TextValue::TextValue(const QString& initial, QObject* parent) : QObject(parent), text_(initial) {}

void TextValue::set(const QString& text) {
    if (text == text_) return;
    text_ = text;
    emit changed(text_);
}

}  // namespace ui
