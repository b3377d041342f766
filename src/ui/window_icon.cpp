#include "ui/window_icon.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>

namespace ui {

std::optional<QString> packaged_data_dir(const QString& program_dir) {
    const QString data_dir =
        QDir::cleanPath(QDir(program_dir).filePath(QStringLiteral(CORVENNA_DATA_DIR_FROM_BIN)));
    if (QFileInfo(data_dir).isDir()) return data_dir;
    return std::nullopt;
}

QStringList icon_candidates(const std::optional<QString>& data_dir, const QString& program_dir) {
    QStringList folders;
    if (data_dir) folders << *data_dir;
    folders << program_dir;
    QStringList candidates;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& name : {QStringLiteral("icon.ico"), QStringLiteral("icon.png")}) {
            candidates << dir.filePath(name) << dir.filePath(QStringLiteral("assets/") + name);
        }
    }
    return candidates;
}

std::optional<std::pair<QString, QIcon>> first_usable_icon(const QStringList& candidates) {
    for (const QString& path : candidates) {
        const QFileInfo info(path);
        if (!info.isFile()) continue;
        const bool is_ico = info.suffix().compare(QStringLiteral("ico"), Qt::CaseInsensitive) == 0;
#ifdef Q_OS_WIN
        if (is_ico) {
            const QIcon icon(path);
            if (!icon.isNull() && !icon.availableSizes().isEmpty()) return std::pair(path, icon);
            continue;
        }
#else
        // Desktops other than Windows take their icons from image files.
        if (is_ico) continue;
#endif
        QImageReader reader(path);
        const QImage image = reader.read();
        if (image.isNull()) continue;
        return std::pair(path, QIcon(QPixmap::fromImage(image)));
    }
    return std::nullopt;
}

}  // namespace ui
