// Chooses a font family for a font role from its preference list and the installed families,
// and the family a role falls back to when none of its preferences is installed.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace ui {

/// The first of `preferences` that occurs in `installed` with exactly the same letters and case,
/// or nothing.
std::optional<QString> pick_family(const QStringList& preferences, const QStringList& installed);

/// The family that the first of `candidates` with fixed-pitch glyphs resolves to (as the font
/// database matches it: an alias such as "monospace" gives the family behind it), or nothing.
std::optional<QString> first_fixed_pitch_family(const QStringList& candidates);

/// The family of a role none of whose preferences is installed: the platform's default family,
/// or for a fixed-pitch role the first fixed-pitch one of the platform's fixed font and the
/// installed families; the platform's fixed font when no family is fixed-pitch.
QString fallback_family(bool fixed_pitch);

}  // namespace ui
