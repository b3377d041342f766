// The force diagrams window: a member and a load case picked from filtered lists, and their six
// section forces plotted along the member.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>

#include "ui/force_diagram_data.h"

class QChart;
class QLabel;
class QLayout;
class QLineEdit;
class QLineSeries;
class QListView;
class QSortFilterProxyModel;
class QStringListModel;
class QValueAxis;

namespace ui {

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
    /// The window over `data`, showing its first member under its first load case.
    ForceDiagramWindow(std::shared_ptr<const ForceDiagramData> data, const DiagramFonts& fonts,
                       QWidget* parent);

    /// Shows `member` under `load_case`; false, changing nothing, when either is not listed.
    bool select(const QString& member, const QString& load_case);

    /// The filters and lists, and one chart per force in the sheet's column order; public so
    /// that the window tests can drive them as a user would.
    QLineEdit* member_filter = nullptr;
    QListView* member_list = nullptr;
    QLineEdit* load_case_filter = nullptr;
    QListView* load_case_list = nullptr;
    QLabel* heading = nullptr;
    std::array<QChart*, 6> charts{};

private:
    /// One chart's series and axes, updated in place for each diagram.
    struct Plot {
        QLineSeries* values = nullptr;
        QLineSeries* zero = nullptr;
        QValueAxis* x_axis = nullptr;
        QValueAxis* y_axis = nullptr;
    };

    QLayout* _build_pickers();
    QWidget* _build_picker(const QString& title, QLineEdit*& filter, QListView*& list,
                           QSortFilterProxyModel* proxy);
    QLayout* _build_diagrams();
    QWidget* _build_chart(std::size_t force);
    void _on_member_changed();
    void _on_load_case_changed();
    void _plot();

    std::shared_ptr<const ForceDiagramData> data_;
    DiagramFonts fonts_;
    QStringListModel* members_ = nullptr;
    QSortFilterProxyModel* member_proxy_ = nullptr;
    QStringListModel* load_cases_ = nullptr;
    QSortFilterProxyModel* load_case_proxy_ = nullptr;
    std::array<Plot, 6> plots_;
    ForceDiagram diagram_ = blank_diagram();
    bool refilling_load_cases_ = false;
};

}  // namespace ui
