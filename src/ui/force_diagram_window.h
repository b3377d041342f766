// The force diagrams window: a member and a load case picked from filtered lists, and their six
// section forces plotted along the member, with a readout of the point under the pointer and
// the plots and their values saved for a calculation report.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <memory>

#include "ui/force_diagram_data.h"

class QCategoryAxis;
class QChart;
class QChartView;
class QLabel;
class QLayout;
class QLineEdit;
class QLineSeries;
class QListView;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QStringListModel;

namespace ui {

class Dialogs;

/// Fonts of the diagrams window, taken from the main window's roles.
struct DiagramFonts {
    QFont label;  ///< list titles and the heading
    QFont body;   ///< filters and lists
    QFont help;   ///< chart titles and axes
};

/// A top-level window over the rows of one run; it keeps them alive while it exists.
class ForceDiagramWindow : public QWidget {
    Q_OBJECT

public:
    /// The window over `data`, showing its first member under its first load case; `dialogs`
    /// (which must outlive it) asks where to save and reports a failed save.
    ForceDiagramWindow(std::shared_ptr<const ForceDiagramData> data, const DiagramFonts& fonts,
                       Dialogs& dialogs, QWidget* parent);

    /// Shows `member` under `load_case`; false, changing nothing, when either is not listed.
    bool select(const QString& member, const QString& load_case);

    /// "Save image…": asks for a file and writes the six plots into it as one PNG.
    void save_image();
    /// "Save data…": asks for a file and writes the plotted values into it as CSV.
    void save_data();

    /// Text of the readout before anything is pointed at.
    static constexpr const char* READOUT_HINT = "Point at a curve to read its values.";

    /// The filters and lists, the heading and readout, the save buttons, and one chart (and its
    /// view) per force in the sheet's column order; public so that the window tests can drive
    /// them as a user would.
    QLineEdit* member_filter = nullptr;
    QListView* member_list = nullptr;
    QLineEdit* load_case_filter = nullptr;
    QListView* load_case_list = nullptr;
    QLabel* heading = nullptr;
    QLabel* readout = nullptr;
    QPushButton* save_image_button = nullptr;
    QPushButton* save_data_button = nullptr;
    /// The six plots together, as "Save image…" writes them.
    QWidget* plots_panel = nullptr;
    std::array<QChart*, 6> charts{};
    std::array<QChartView*, 6> chart_views{};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// One chart's series and axes, updated in place for each diagram.
    struct Plot {
        QLineSeries* values = nullptr;
        QLineSeries* zero = nullptr;
        QCategoryAxis* x_axis = nullptr;
        QCategoryAxis* y_axis = nullptr;
    };

    QLayout* _build_pickers();
    QWidget* _build_picker(const QString& title, QLineEdit*& filter, QListView*& list,
                           QSortFilterProxyModel* proxy);
    QLayout* _build_diagrams();
    QWidget* _build_chart(std::size_t force);
    void _on_member_changed();
    void _on_load_case_changed();
    void _plot();
    void _point_at(std::size_t force, const QPoint& at);
    /// The picked member and load case names; empty when none is.
    QString _member_name() const;
    QString _load_case_name() const;
    /// Asks for a file to save into, offering `suggested`; empty when cancelled.
    QString _ask_file(const QString& title, const QString& suggested, const QString& label,
                      const QString& suffix);

    std::shared_ptr<const ForceDiagramData> data_;
    DiagramFonts fonts_;
    Dialogs& dialogs_;
    QStringListModel* members_ = nullptr;
    QSortFilterProxyModel* member_proxy_ = nullptr;
    /// Each row shows "name — description"; the name alone is kept in Qt::UserRole.
    QStandardItemModel* load_cases_ = nullptr;
    QSortFilterProxyModel* load_case_proxy_ = nullptr;
    QStringList load_case_names_;
    std::array<Plot, 6> plots_;
    ForceDiagram diagram_ = blank_diagram();
    bool refilling_load_cases_ = false;
};

}  // namespace ui
