#include "ui/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace ui {
namespace {

/// Qt's filter text: "Excel files (*.xlsx);;All files (*.*)".
QString filter_text(const QList<FileFilter>& filters) {
    QStringList parts;
    for (const FileFilter& filter : filters) {
        parts << QStringLiteral("%1 (%2)").arg(filter.label, filter.patterns);
    }
    return parts.join(QStringLiteral(";;"));
}

QString first_selected(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.front();
}

}  // namespace

QString QtDialogs::open_file(QWidget* parent, const QString& title,
                             const QList<FileFilter>& filters) {
    QFileDialog dialog(parent, title, QString(), filter_text(filters));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return first_selected(dialog);
}

QString QtDialogs::save_file(QWidget* parent, const QString& title, const QString& folder,
                             const QString& file_name, const QList<FileFilter>& filters,
                             const QString& default_suffix) {
    QFileDialog dialog(parent, title, folder, filter_text(filters));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(default_suffix);
    dialog.selectFile(file_name);
    return first_selected(dialog);
}

void QtDialogs::warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
}

void QtDialogs::error(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

}  // namespace ui
