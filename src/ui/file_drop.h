// Accepts an .xlsx file dragged from the file browser onto a widget and hands over its path.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QMimeData;
class QWidget;

namespace ui {

/// The local path of the one .xlsx file (any letter case) that `data` carries, or "".
QString dropped_xlsx_path(const QMimeData* data);

/// Makes `target` accept drops of one .xlsx file and calls `on_drop` with its path. Owned by
/// `target`. Child widgets that refuse drops (entries do, see CorvennaApp) pass them up here.
class FileDropTarget : public QObject {
    Q_OBJECT

public:
    /// Attaches to `target`.
    FileDropTarget(QWidget* target, std::function<void(const QString&)> on_drop);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const QString&)> on_drop_;
};

}  // namespace ui
