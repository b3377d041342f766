// The modal dialogs the window raises, behind an interface so tests can answer them without a
// user: file pickers, warnings and errors.
#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace ui {

/// One file-type filter of a file dialog: its label and its patterns ("*.xlsx").
struct FileFilter {
    QString label;
    QString patterns;
};

/// The dialogs of the window; every call is modal and returns when the user has answered.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    /// Open-file dialog; the chosen path as the dialog returns it, or "" when cancelled.
    virtual QString open_file(QWidget* parent, const QString& title,
                              const QList<FileFilter>& filters) = 0;
    /// Save-file dialog starting in `folder` ("" = the dialog's default) with `file_name`;
    /// `default_suffix` ("xlsx") is added to a name typed without one. "" when cancelled.
    virtual QString save_file(QWidget* parent, const QString& title, const QString& folder,
                              const QString& file_name, const QList<FileFilter>& filters,
                              const QString& default_suffix) = 0;
    /// Warning message box.
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    /// Error message box.
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
};

/// The real dialogs: QFileDialog and QMessageBox.
class QtDialogs final : public Dialogs {
public:
    QString open_file(QWidget* parent, const QString& title,
                      const QList<FileFilter>& filters) override;
    QString save_file(QWidget* parent, const QString& title, const QString& folder,
                      const QString& file_name, const QList<FileFilter>& filters,
                      const QString& default_suffix) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
};

}  // namespace ui
