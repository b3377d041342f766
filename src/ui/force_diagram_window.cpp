#include "ui/force_diagram_window.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListView>
#include <QMouseEvent>
#include <QPen>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/corvenna_app.h"
#include "ui/dialogs.h"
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

/// A load case as its list shows it: its name, then its description (a combination's formula).
QString listed_load_case(const QString& name, const std::string& description) {
    return description.empty() ? name : name + QStringLiteral(" \u2014 ") + qtext(description);
}

/// Puts `scale` on `axis`: its range, and a label at every tick, written to the tick's decimals.
void apply_scale(QCategoryAxis* axis, const AxisScale& scale) {
    for (const QString& label : axis->categoriesLabels()) axis->remove(label);
    // A label stands at the end of its category; the first category starts a hair below the
    // range, so that a tick on the range's low end keeps its label.
    axis->setStartValue(scale.low - 1e-9 * (scale.high - scale.low));
    for (const auto& [value, label] : tick_labels(scale)) axis->append(qtext(label), value);
    axis->setRange(scale.low, scale.high);
}

/// A file name made of the picked names, without characters that file systems refuse.
QString file_name_of(const QString& member, const QString& load_case, const QString& suffix) {
    QString name = member + QLatin1Char(' ') + load_case;
    for (QChar& c : name) {
        if (QStringLiteral("<>:\"/\\|?*").contains(c) || c.unicode() < 32) c = QLatin1Char('_');
    }
    return name + QLatin1Char('.') + suffix;
}

}  // namespace

ForceDiagramWindow::ForceDiagramWindow(std::shared_ptr<const ForceDiagramData> data,
                                       const DiagramFonts& fonts, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), data_(std::move(data)), fonts_(fonts), dialogs_(dialogs) {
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
    load_cases_ = new QStandardItemModel(this);
    load_case_proxy_ = new QSortFilterProxyModel(this);
    load_case_proxy_->setSourceModel(load_cases_);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(CorvennaApp::PADDING, CorvennaApp::PADDING, CorvennaApp::PADDING,
                            CorvennaApp::PADDING);
    row->setSpacing(CorvennaApp::PADDING);
    row->addLayout(_build_pickers());
    row->addLayout(_build_diagrams(), 1);

    // Escape closes the window, as it closes a dialog.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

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
    auto* top = new QHBoxLayout;
    heading = new QLabel(this);
    heading->setFont(fonts_.label);
    top->addWidget(heading, 1);
    save_image_button = new QPushButton(QStringLiteral("Save image\u2026"), this);
    save_data_button = new QPushButton(QStringLiteral("Save data\u2026"), this);
    for (QPushButton* button : {save_image_button, save_data_button}) {
        button->setFont(fonts_.body);
        top->addWidget(button);
    }
    connect(save_image_button, &QPushButton::clicked, this, &ForceDiagramWindow::save_image);
    connect(save_data_button, &QPushButton::clicked, this, &ForceDiagramWindow::save_data);
    diagrams->addLayout(top);

    readout = new QLabel(QString::fromLatin1(READOUT_HINT), this);
    readout->setFont(fonts_.body);
    diagrams->addWidget(readout);

    plots_panel = new QWidget(this);
    auto* grid = new QGridLayout(plots_panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    for (std::size_t f = 0; f < plots_.size(); ++f) {
        grid->addWidget(_build_chart(f), static_cast<int>(f / 3), static_cast<int>(f % 3));
    }
    diagrams->addWidget(plots_panel, 1);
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
    // Up and Down in the filter move the list's pick.
    filter->installEventFilter(this);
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

    // Category axes carry the tick labels written here, at whole multiples of the tick, so
    // that a zero never shows as the float noise of summed-up steps.
    plot.x_axis = new QCategoryAxis;
    plot.x_axis->setTitleText(
        qtext(saf::result_header(saf::result_column(saf::ResultSource::section_position))));
    plot.y_axis = new QCategoryAxis;
    plot.y_axis->setTitleText(qtext(named.title));
    for (QCategoryAxis* axis : {plot.x_axis, plot.y_axis}) {
        axis->setTitleFont(fonts_.help);
        axis->setLabelsFont(fonts_.help);
        axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    }
    chart->addAxis(plot.x_axis, Qt::AlignBottom);
    chart->addAxis(plot.y_axis, Qt::AlignLeft);
    for (QLineSeries* series : {plot.zero, plot.values}) {
        series->attachAxis(plot.x_axis);
        series->attachAxis(plot.y_axis);
    }

    auto* view = new QChartView(chart, plots_panel);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(180, 160);
    // A new curve repaints the whole chart: a partial update left the old markers behind.
    view->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    // Pointing anywhere over the plot reads the nearest section.
    view->setMouseTracking(true);
    view->viewport()->setMouseTracking(true);
    view->viewport()->installEventFilter(this);
    chart_views[force] = view;
    return view;
}

bool ForceDiagramWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool up = key->key() == Qt::Key_Up;
        if ((up || key->key() == Qt::Key_Down) && key->modifiers() == Qt::NoModifier) {
            QListView* list = watched == member_filter      ? member_list
                              : watched == load_case_filter ? load_case_list
                                                            : nullptr;
            if (list != nullptr && list->model()->rowCount() > 0) {
                const int last = list->model()->rowCount() - 1;
                const int current = list->currentIndex().isValid() ? list->currentIndex().row()
                                                                   : (up ? last + 1 : -1);
                const int next = std::clamp(current + (up ? -1 : 1), 0, last);
                list->setCurrentIndex(list->model()->index(next, 0));
                list->scrollTo(list->currentIndex());
                return true;
            }
        }
    }
    for (std::size_t f = 0; f < chart_views.size(); ++f) {
        if (chart_views[f] == nullptr || watched != chart_views[f]->viewport()) continue;
        if (event->type() == QEvent::MouseMove) {
            _point_at(f, static_cast<QMouseEvent*>(event)->position().toPoint());
        } else if (event->type() == QEvent::Leave) {
            readout->setText(QString::fromLatin1(READOUT_HINT));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ForceDiagramWindow::_point_at(std::size_t force, const QPoint& at) {
    QChart* chart = charts[force];
    const QPointF in_chart = chart->mapFromScene(chart_views[force]->mapToScene(at));
    if (!chart->plotArea().contains(in_chart) || diagram_[force].points.empty()) {
        readout->setText(QString::fromLatin1(READOUT_HINT));
        return;
    }
    const QPointF value = chart->mapToValue(in_chart, plots_[force].values);
    readout->setText(
        qtext(readout_text(_member_name().toStdString(), _load_case_name().toStdString(),
                           diagram_[force], value.x())));
}

QString ForceDiagramWindow::_member_name() const {
    const int member = current_source_row(member_list, member_proxy_);
    return member < 0 ? QString() : members_->stringList().at(member);
}

QString ForceDiagramWindow::_load_case_name() const {
    const int load_case = current_source_row(load_case_list, load_case_proxy_);
    return load_case < 0 ? QString() : load_case_names_.at(load_case);
}

bool ForceDiagramWindow::select(const QString& member, const QString& load_case) {
    const int member_row = static_cast<int>(members_->stringList().indexOf(member));
    if (member_row < 0) return false;
    const QStringList cases = qtexts(data_->load_cases(static_cast<std::size_t>(member_row)));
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
    const QString kept = _load_case_name();
    load_case_names_ =
        member < 0 ? QStringList() : qtexts(data_->load_cases(static_cast<std::size_t>(member)));
    // Going through the members keeps the load case, where the next member has it too.
    refilling_load_cases_ = true;
    load_cases_->clear();
    for (const QString& name : load_case_names_) {
        load_cases_->appendRow(
            new QStandardItem(listed_load_case(name, data_->description(name.toStdString()))));
    }
    make_current(load_case_list, load_case_proxy_,
                 static_cast<int>(load_case_names_.indexOf(kept)));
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
        const QString name = load_case_names_.at(load_case);
        heading->setText(QStringLiteral("Member %1 \u00B7 %2")
                             .arg(members_->stringList().at(member),
                                  listed_load_case(name, data_->description(name.toStdString()))));
    }
    save_image_button->setEnabled(member >= 0 && load_case >= 0);
    save_data_button->setEnabled(member >= 0 && load_case >= 0);
    readout->setText(QString::fromLatin1(READOUT_HINT));
    for (std::size_t f = 0; f < plots_.size(); ++f) {
        const ForceCurve& curve = diagram_[f];
        const Plot& plot = plots_[f];
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(curve.points.size()));
        for (const auto& [x, value] : curve.points) points.append(QPointF(x, value));
        plot.values->replace(points);

        const AxisScale x = position_scale(curve);
        plot.zero->replace({QPointF(x.low, 0), QPointF(x.high, 0)});
        apply_scale(plot.x_axis, x);
        apply_scale(plot.y_axis, value_scale(curve));
        chart_views[f]->viewport()->update();
    }
}

QString ForceDiagramWindow::_ask_file(const QString& title, const QString& suggested,
                                      const QString& label, const QString& suffix) {
    return dialogs_.save_file(this, title, QString(), suggested,
                              {{label, QStringLiteral("*.") + suffix}}, suffix);
}

void ForceDiagramWindow::save_image() {
    if (_member_name().isEmpty() || _load_case_name().isEmpty()) return;
    const QString path =
        _ask_file(QStringLiteral("Save the diagrams as an image"),
                  file_name_of(_member_name(), _load_case_name(), QStringLiteral("png")),
                  QStringLiteral("PNG image"), QStringLiteral("png"));
    if (path.isEmpty()) return;
    // The heading goes with the plots, so that the picture names what it shows.
    const QPixmap plots = plots_panel->grab();
    QPixmap picture(plots.width(), plots.height() + heading->height() + 8);
    picture.fill(palette().color(QPalette::Window));
    heading->render(&picture);
    {
        QPainter painter(&picture);
        painter.drawPixmap(0, heading->height() + 8, plots);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit()) {
        dialogs_.error(this, QStringLiteral("Could not save the image"),
                       path + QStringLiteral("\n\n") + file.errorString());
    }
}

void ForceDiagramWindow::save_data() {
    if (_member_name().isEmpty() || _load_case_name().isEmpty()) return;
    const QString path =
        _ask_file(QStringLiteral("Save the plotted values"),
                  file_name_of(_member_name(), _load_case_name(), QStringLiteral("csv")),
                  QStringLiteral("CSV file"), QStringLiteral("csv"));
    if (path.isEmpty()) return;
    const std::string csv =
        diagram_csv(_member_name().toStdString(), _load_case_name().toStdString(), diagram_);
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(csv.data(), static_cast<qint64>(csv.size())) ==
                             static_cast<qint64>(csv.size()) &&
                         file.commit();
    if (!written) {
        dialogs_.error(this, QStringLiteral("Could not save the values"),
                       path + QStringLiteral("\n\n") + file.errorString());
    }
}

}  // namespace ui
