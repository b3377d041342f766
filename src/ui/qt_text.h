// The bridge between the core's texts, UTF-8 in std::string, and Qt's.
#pragma once

#include <QString>
#include <string>

namespace ui {

/// A UTF-8 text of the core as Qt holds it.
inline QString qtext(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace ui
