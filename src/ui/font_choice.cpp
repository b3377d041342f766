#include "ui/font_choice.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

namespace ui {

std::optional<QString> pick_family(const QStringList& preferences, const QStringList& installed) {
    for (const QString& family : preferences) {
        if (installed.contains(family, Qt::CaseSensitive)) return family;
    }
    return std::nullopt;
}

std::optional<QString> first_fixed_pitch_family(const QStringList& candidates) {
    for (const QString& family : candidates) {
        // The font info tells what the family resolves to on this machine: a platform whose
        // fixed font is an alias may map it to a proportional family when no monospaced font is
        // configured, and the database marks its own aliases fixed-pitch whatever they map to.
        const QFontInfo resolved{QFont(family)};
        if (resolved.fixedPitch()) return resolved.family();
    }
    return std::nullopt;
}

QString fallback_family(bool fixed_pitch) {
    if (!fixed_pitch) return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    const QString platform_fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    return first_fixed_pitch_family(QStringList{platform_fixed} + QFontDatabase::families())
        .value_or(platform_fixed);
}

}  // namespace ui
