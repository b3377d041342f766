#include "ui/force_diagram_window.h"

#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListView>
#include <QPen>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

#include "ui/corvenna_app.h"
#include "ui/qt_text.h"

namespace ui {
namespace {

constexpr QSize STARTING_SIZE(1120, 760);
constexpr QSize SMALLEST_SIZE(860, 600);
constexpr int PICKER_WIDTH = 240;
// What each of the sheet's force columns is, for the chart titles.
constexpr std::array<const char*, 6> FORCE_KINDS = {
    "Axial force", "Shear force", "Shear force", "Torsion", "Bending moment", "Bending moment"};

QStringList qtexts(const std::vector<std::string>& texts) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(texts.size()));
    for (const std::string& text : texts) list << qtext(text);
    return list;
}

/// The source row of `list`'s current item, or -1.
int current_source_row(const QListView* list, const QSortFilterProxyModel* proxy) {
    const QModelIndex current = list->currentIndex();
    return current.isValid() ? proxy->mapToSource(current).row() : -1;
}

/// Makes the source row `row` current, or the first listed row when `row` is not listed.
void make_current(QListView* list, const QSortFilterProxyModel* proxy, int row) {
    QModelIndex index = proxy->mapFromSource(proxy->sourceModel()->index(row, 0));
    if (!index.isValid()) index = proxy->index(0, 0);
    list->setCurrentIndex(index);
    list->scrollTo(index);
}

}  // namespace

ForceDiagramWindow::ForceDiagramWindow(std::shared_ptr<const ForceDiagramData> data,
                                       const DiagramFonts& fonts, QWidget* parent)
    : QWidget(parent, Qt::Window), data_(std::move(data)), fonts_(fonts) {
    setWindowTitle(QStringLiteral("Force diagrams \u2014 Corvenna"));
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(CorvennaApp::BG));
    setPalette(background);
    setAutoFillBackground(true);
    resize(STARTING_SIZE);
    setMinimumSize(SMALLEST_SIZE);

    members_ = new QStringListModel(qtexts(data_->members()), this);
    member_proxy_ = new QSortFilterProxyModel(this);
    member_proxy_->setSourceModel(members_);
    load_cases_ = new QStringListModel(this);
    load_case_proxy_ = new QSortFilterProxyModel(this);
    load_case_proxy_->setSourceModel(load_cases_);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(CorvennaApp::PADDING, CorvennaApp::PADDING, CorvennaApp::PADDING,
                            CorvennaApp::PADDING);
    row->setSpacing(CorvennaApp::PADDING);
    row->addLayout(_build_pickers());
    row->addLayout(_build_diagrams(), 1);

    connect(member_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ForceDiagramWindow::_on_member_changed);
    connect(load_case_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ForceDiagramWindow::_on_load_case_changed);
    make_current(member_list, member_proxy_, 0);
    _plot();
}

QLayout* ForceDiagramWindow::_build_pickers() {
    auto* pickers = new QVBoxLayout;
    pickers->setSpacing(CorvennaApp::PADDING);
    pickers->addWidget(
        _build_picker(QStringLiteral("Member"), member_filter, member_list, member_proxy_), 2);
    pickers->addWidget(_build_picker(QStringLiteral("Load case"), load_case_filter, load_case_list,
                                     load_case_proxy_),
                       1);
    return pickers;
}

QLayout* ForceDiagramWindow::_build_diagrams() {
    auto* diagrams = new QVBoxLayout;
    diagrams->setSpacing(8);
    heading = new QLabel(this);
    heading->setFont(fonts_.label);
    diagrams->addWidget(heading);
    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    for (std::size_t f = 0; f < plots_.size(); ++f) {
        grid->addWidget(_build_chart(f), static_cast<int>(f / 3), static_cast<int>(f % 3));
    }
    diagrams->addLayout(grid, 1);
    return diagrams;
}

QWidget* ForceDiagramWindow::_build_picker(const QString& title, QLineEdit*& filter,
                                           QListView*& list, QSortFilterProxyModel* proxy) {
    auto* picker = new QWidget(this);
    picker->setFixedWidth(PICKER_WIDTH);
    auto* layout = new QVBoxLayout(picker);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* label = new QLabel(title, picker);
    label->setFont(fonts_.label);
    layout->addWidget(label);

    filter = new QLineEdit(picker);
    filter->setFont(fonts_.body);
    filter->setPlaceholderText(QStringLiteral("Type to filter"));
    filter->setClearButtonEnabled(true);
    layout->addWidget(filter);

    list = new QListView(picker);
    list->setFont(fonts_.body);
    list->setModel(proxy);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows of one height let the list skip measuring each of many thousand members.
    list->setUniformItemSizes(true);
    layout->addWidget(list, 1);

    proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    connect(filter, &QLineEdit::textChanged, this, [list, proxy](const QString& text) {
        proxy->setFilterFixedString(text);
        // The picked item stays picked while it is listed; otherwise the first match is.
        if (!list->currentIndex().isValid() && proxy->rowCount() > 0) {
            make_current(list, proxy, -1);
        }
    });
    // Return in the filter goes on into the list, so the keyboard alone picks an item.
    connect(filter, &QLineEdit::returnPressed, list, [list] { list->setFocus(); });
    return picker;
}

QWidget* ForceDiagramWindow::_build_chart(std::size_t force) {
    const ForceCurve& named = diagram_[force];  // still blank: names and titles only
    auto* chart = new QChart;
    chart->setTitle(
        QStringLiteral("%1 %2").arg(QString::fromLatin1(FORCE_KINDS[force]), qtext(named.name)));
    chart->legend()->hide();
    chart->setTitleFont(fonts_.label);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(4, 4, 4, 4));
    charts[force] = chart;

    Plot& plot = plots_[force];
    plot.zero = new QLineSeries;
    plot.zero->setName(QStringLiteral("0"));
    QPen zero_pen(QColor(CorvennaApp::TEXT_TERTIARY));
    zero_pen.setWidth(1);
    zero_pen.setStyle(Qt::DashLine);
    plot.zero->setPen(zero_pen);
    plot.values = new QLineSeries;
    plot.values->setName(qtext(named.name));
    QPen values_pen(QColor(CorvennaApp::ACCENT));
    values_pen.setWidth(2);
    plot.values->setPen(values_pen);
    plot.values->setPointsVisible(true);
    plot.values->setMarkerSize(6);
    chart->addSeries(plot.zero);
    chart->addSeries(plot.values);

    plot.x_axis = new QValueAxis;
    plot.x_axis->setTitleText(
        qtext(saf::result_header(saf::result_column(saf::ResultSource::section_position))));
    plot.y_axis = new QValueAxis;
    plot.y_axis->setTitleText(qtext(named.title));
    for (QValueAxis* axis : {plot.x_axis, plot.y_axis}) {
        axis->setTitleFont(fonts_.help);
        axis->setLabelsFont(fonts_.help);
        axis->setLabelFormat(QStringLiteral("%g"));
        // Ticks at round multiples from zero, so that zero is always one of them.
        axis->setTickType(QValueAxis::TicksDynamic);
        axis->setTickAnchor(0);
    }
    chart->addAxis(plot.x_axis, Qt::AlignBottom);
    chart->addAxis(plot.y_axis, Qt::AlignLeft);
    for (QLineSeries* series : {plot.zero, plot.values}) {
        series->attachAxis(plot.x_axis);
        series->attachAxis(plot.y_axis);
    }

    // Pointing at the curve shows the nearest section's value.
    connect(plot.values, &QLineSeries::hovered, this, [this, force](const QPointF& at, bool on) {
        if (on) {
            QToolTip::showText(QCursor::pos(), qtext(point_text(diagram_[force], at.x())));
        } else {
            QToolTip::hideText();
        }
    });

    auto* view = new QChartView(chart, this);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(180, 160);
    return view;
}

bool ForceDiagramWindow::select(const QString& member, const QString& load_case) {
    const int member_row = static_cast<int>(members_->stringList().indexOf(member));
    if (member_row < 0) return false;
    const int member_index = member_row;
    const QStringList cases = qtexts(data_->load_cases(static_cast<std::size_t>(member_index)));
    const int case_row = static_cast<int>(cases.indexOf(load_case));
    if (case_row < 0) return false;
    member_filter->clear();
    load_case_filter->clear();
    make_current(member_list, member_proxy_, member_row);
    make_current(load_case_list, load_case_proxy_, case_row);
    return true;
}

void ForceDiagramWindow::_on_member_changed() {
    const int member = current_source_row(member_list, member_proxy_);
    const QString kept = load_case_list->currentIndex().data().toString();
    const QStringList cases =
        member < 0 ? QStringList() : qtexts(data_->load_cases(static_cast<std::size_t>(member)));
    // Going through the members keeps the load case, where the next member has it too.
    refilling_load_cases_ = true;
    load_cases_->setStringList(cases);
    make_current(load_case_list, load_case_proxy_, static_cast<int>(cases.indexOf(kept)));
    refilling_load_cases_ = false;
    _plot();
}

void ForceDiagramWindow::_on_load_case_changed() {
    if (!refilling_load_cases_) _plot();
}

void ForceDiagramWindow::_plot() {
    const int member = current_source_row(member_list, member_proxy_);
    const int load_case = current_source_row(load_case_list, load_case_proxy_);
    if (member < 0 || load_case < 0) {
        diagram_ = blank_diagram();
        heading->setText(QStringLiteral("No member or load case matches the filter."));
    } else {
        diagram_ =
            data_->diagram(static_cast<std::size_t>(member), static_cast<std::size_t>(load_case));
        heading->setText(
            QStringLiteral("Member %1 \u00B7 %2")
                .arg(members_->stringList().at(member), load_cases_->stringList().at(load_case)));
    }
    for (std::size_t f = 0; f < plots_.size(); ++f) {
        const ForceCurve& curve = diagram_[f];
        const Plot& plot = plots_[f];
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(curve.points.size()));
        for (const auto& [x, value] : curve.points) points.append(QPointF(x, value));
        plot.values->replace(points);

        const AxisScale x = position_scale(curve);
        plot.zero->replace({QPointF(x.low, 0), QPointF(x.high, 0)});
        for (const auto& [axis, scale] :
             {std::pair{plot.x_axis, x}, {plot.y_axis, value_scale(curve)}}) {
            // Each step draws its ticks at once: with the old step over the new range, or the
            // new step over the old range, that could be many thousands of them.
            axis->setTickInterval(std::max(axis->max() - axis->min(), scale.high - scale.low));
            axis->setRange(scale.low, scale.high);
            axis->setTickInterval(scale.tick);
        }
    }
}

}  // namespace ui
