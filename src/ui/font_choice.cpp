#include "ui/font_choice.h"

namespace ui {

std::optional<QString> pick_family(const QStringList& preferences, const QStringList& installed) {
    for (const QString& family : preferences) {
        if (installed.contains(family, Qt::CaseSensitive)) return family;
    }
    return std::nullopt;
}

}  // namespace ui
