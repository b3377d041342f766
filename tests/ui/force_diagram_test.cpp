// The force diagrams: the data grouped by member and load case against the saved result sheet,
// natural order, axis scales, and the window opened from the completion actions.
#include <QAbstractAxis>
#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <map>

#include "common/cell_forms.h"
#include "common/format.h"
#include "pipeline/run_pipeline.h"
#include "saf/result_sheet.h"
#include "support/temp_dir.h"
#include "ui/flat_button.h"
#include "ui/force_diagram_data.h"
#include "ui/force_diagram_window.h"
#include "window_test_support.h"
#include "xlsx/workbook.h"

namespace fs = std::filesystem;
using Points = std::vector<std::pair<double, double>>;

namespace {

/// The saved ResultInternalForce1D sheet, read back from the file and grouped by member and
/// load case: per group and force, its (position, value) points in sheet order.
struct SavedSheet {
    std::map<std::pair<std::string, std::string>, std::array<Points, 6>> groups;
    /// Load cases of each member, in sheet order.
    std::map<std::string, std::vector<std::string>> load_cases;
};

SavedSheet read_saved_sheet(const fs::path& path) {
    xlsx::Workbook saved = xlsx::Workbook::load(path);
    const xlsx::Worksheet& sheet = saved.sheet(saf::RESULT_SHEET_NAME);
    SavedSheet out;
    for (std::uint32_t r = 2; r <= sheet.extent().last_row; ++r) {
        const std::string member = corvenna::text_form(sheet.value(r, 2));
        const std::string load_case = corvenna::text_form(sheet.value(r, 5));
        const auto [group, added] = out.groups.try_emplace({member, load_case});
        if (added) out.load_cases[member].push_back(load_case);
        const double position = *corvenna::number_form(sheet.value(r, 8));
        for (std::uint32_t f = 0; f < 6; ++f) {
            group->second[f].emplace_back(position, *corvenna::number_form(sheet.value(r, 10 + f)));
        }
    }
    return out;
}

QStringList listed(const QListView* list) {
    QStringList rows;
    for (int r = 0; r < list->model()->rowCount(); ++r) {
        rows << list->model()->index(r, 0).data().toString();
    }
    return rows;
}

/// The points of the chart's curve, as plotted.
Points plotted(const QChart* chart) {
    for (QAbstractSeries* series : chart->series()) {
        if (series->name() == QStringLiteral("0")) continue;  // the zero line
        Points points;
        for (const QPointF& p : static_cast<QLineSeries*>(series)->points()) {
            points.emplace_back(p.x(), p.y());
        }
        return points;
    }
    return {};
}

/// True when the chart titles its axes "Section at [m]" and `values`, and its dashed zero line
/// spans every plotted section.
bool has_titled_axes_and_zero_line(const QChart* chart, const char* values) {
    QStringList titles;
    for (const QAbstractAxis* axis : chart->axes()) titles << axis->titleText();
    if (titles != QStringList({"Section at [m]", values})) return false;
    const Points points = plotted(chart);
    for (QAbstractSeries* series : chart->series()) {
        if (series->name() != QStringLiteral("0")) continue;
        const QList<QPointF> zero = static_cast<QLineSeries*>(series)->points();
        return zero.size() == 2 && zero[0].y() == 0 && zero[1].y() == 0 &&
               std::all_of(points.begin(), points.end(), [&](const auto& p) {
                   return zero[0].x() < p.first && p.first < zero[1].x();
               });
    }
    return false;
}

/// True when the window plots exactly the saved rows of `member` under `load_case`.
bool plots_saved_rows(const ui::ForceDiagramWindow& window, const SavedSheet& sheet,
                      const std::string& member, const std::string& load_case) {
    const auto group = sheet.groups.find({member, load_case});
    if (group == sheet.groups.end()) return false;
    for (std::size_t f = 0; f < 6; ++f) {
        if (plotted(window.charts[f]) != group->second[f]) return false;
    }
    return true;
}

/// A run of the fixture pair with `members` members in both files; its rows for the diagrams.
struct DiagramRun {
    testsupport::TempDir dir;
    pipeline::RunResult result;
    SavedSheet sheet;
    std::shared_ptr<const ui::ForceDiagramData> data;
};

std::unique_ptr<DiagramRun> run_for_diagrams(int members) {
    auto run = std::make_unique<DiagramRun>();
    fixtures::SafModel saf;
    saf.members = members;
    fixtures::ForcesModel forces;
    forces.members = members;
    const uitest::InputPair inputs = uitest::write_inputs(run->dir.path(), saf, forces);
    run->result = pipeline::run_pipeline(inputs.saf, inputs.forces, run->dir.file("out.xlsx"),
                                         [](const std::string&) {});
    run->sheet = read_saved_sheet(run->dir.file("out.xlsx"));
    run->data = std::make_shared<const ui::ForceDiagramData>(run->result.result_rows,
                                                             run->result.load_case_descriptions);
    return run;
}

ui::DiagramFonts diagram_fonts() {
    const QFont font = QApplication::font();
    return {font, font, font};
}

/// The labels of a category axis of `chart`, bottom (x) or left (y), from low to high.
QStringList axis_labels(const QChart* chart, Qt::Orientation orientation) {
    for (QAbstractAxis* axis : chart->axes(orientation)) {
        return static_cast<QCategoryAxis*>(axis)->categoriesLabels();
    }
    return {};
}

/// Shows `window` and picks `member` under `load_case`; false when either is not listed.
bool show_and_pick(ui::ForceDiagramWindow& window, const char* member, const char* load_case) {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return false;
    const bool picked = window.select(QString::fromUtf8(member), QString::fromUtf8(load_case));
    QApplication::processEvents();
    return picked;
}

/// Sends the pointer to `at` on the viewport of chart view `view`.
void move_pointer(QChartView* view, QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
}

/// Where the point `value` of `chart`'s curve is drawn on its view's viewport.
QPointF drawn_at(QChart* chart, QChartView* view, QPointF value) {
    QAbstractSeries* curve = chart->series().at(1);
    return view->mapFromScene(chart->mapToScene(chart->mapToPosition(value, curve)));
}

}  // namespace

class ForceDiagramTest : public QObject {
    Q_OBJECT

private slots:
    void diagrams_hold_the_saved_rows_of_every_member_and_load_case() {
        // Twelve members of which the model has ten, four combinations of which it has three.
        testsupport::TempDir dir;
        fixtures::SafModel saf;
        saf.members = 10;
        fixtures::ForcesModel forces;
        forces.members = 12;
        forces.combinations = 4;
        const uitest::InputPair inputs = uitest::write_inputs(dir.path(), saf, forces);
        const pipeline::RunResult result = pipeline::run_pipeline(
            inputs.saf, inputs.forces, dir.file("out.xlsx"), [](const std::string&) {});
        const SavedSheet sheet = read_saved_sheet(dir.file("out.xlsx"));
        QCOMPARE(sheet.groups.size(), std::size_t{10 * 3});

        const ui::ForceDiagramData data(result.result_rows);
        std::vector<std::string> members = data.members();
        QCOMPARE(members.size(), std::size_t{10});
        const auto at = [&members](const char* name) {
            return std::find(members.begin(), members.end(), name) - members.begin();
        };
        QVERIFY(at("M2") < at("M10"));  // natural order, unlike the sheet's
        for (std::size_t m = 0; m < members.size(); ++m) {
            const std::vector<std::string> load_cases = data.load_cases(m);
            QCOMPARE(load_cases, sheet.load_cases.at(members[m]));
            for (std::size_t k = 0; k < load_cases.size(); ++k) {
                const ui::ForceDiagram diagram = data.diagram(m, k);
                const auto& saved = sheet.groups.at({members[m], load_cases[k]});
                for (std::size_t f = 0; f < 6; ++f) {
                    QVERIFY2(diagram[f].points == saved[f],
                             (members[m] + " " + load_cases[k] + " " + diagram[f].name).c_str());
                    QCOMPARE(diagram[f].title, std::string(saf::result_header(
                                                   saf::result_force_column(saf::ResultForce(f)))));
                }
            }
        }
    }

    void a_group_met_twice_keeps_its_rows_in_sheet_order() {
        auto table = std::make_shared<forces::MemberForceTable>();
        const std::uint32_t b = table->intern_member("B");
        const std::uint32_t a = table->intern_member("A");
        for (double n : {1.0, 2.0, 3.0, 4.0}) {
            forces::ForceRow row;
            row.member = n == 2.0 ? b : a;
            row.N_kN = n;
            row.Mz_kNm = n == 3.0 ? NAN : n;  // the sheet leaves that cell empty
            table->rows.push_back(row);
        }
        auto rows = std::make_shared<saf::ResultRows>();
        rows->forces = table;
        rows->load_cases = {"LC1", "LC2"};
        // A under LC1, then B, then A under LC2, then A under LC1 once more.
        rows->rows = {{0.0, 0, 1, 0}, {0.0, 1, 1, 0}, {0.5, 2, 1, 1}, {1.5, 3, 2, 0}};

        const ui::ForceDiagramData data(rows);
        QCOMPARE(data.members(), (std::vector<std::string>{"A", "B"}));
        QCOMPARE(data.load_cases(0), (std::vector<std::string>{"LC1", "LC2"}));
        QCOMPARE(data.load_cases(1), (std::vector<std::string>{"LC1"}));
        QCOMPARE(data.diagram(0, 0)[0].points, (Points{{0.0, 1.0}, {1.5, 4.0}}));
        QCOMPARE(data.diagram(0, 1)[0].points, (Points{{0.5, 3.0}}));
        QVERIFY(data.diagram(0, 1)[5].points.empty());
        QCOMPARE(data.diagram(1, 0)[0].points, (Points{{0.0, 2.0}}));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, data.diagram(1, 1));
    }

    void members_sort_in_natural_order() {
        struct Case {
            const char* a;
            const char* b;
            bool less;
        };
        const Case cases[] = {
            {"M2", "M10", true},
            {"M10", "M2", false},
            {"M1", "M1", false},
            {"Beam 9", "Beam 10", true},
            {"B1.2", "B1.10", true},
            {"M1", "M01", true},  // equal numbers: the shorter spelling first
            {"M01", "M1", false},
            {"A", "A1", true},
            {"M", "m", true},  // letters by character code
            {"X99999999999999999999", "X100000000000000000000", true},
        };
        for (const Case& c : cases) {
            QVERIFY2(ui::natural_less(c.a, c.b) == c.less, (std::string(c.a) + " " + c.b).c_str());
        }
    }

    void axes_keep_zero_and_every_point_in_sight() {
        ui::ForceCurve curve = ui::blank_diagram()[0];
        const std::vector<Points> cases = {
            {{0.0, -12.5}, {2.0, 40.0}, {4.0, 7.0}},
            {{0.0, 5.0}, {1.0, 5.0}},    // flat, away from zero
            {{0.0, 0.0}, {3.5, 0.0}},    // zero throughout
            {{2.0, -0.001}},             // one section
            {{0.0, 1e6}, {10.0, -2e6}},  // large values
        };
        for (const Points& points : cases) {
            curve.points = points;
            const ui::AxisScale y = ui::value_scale(curve);
            const ui::AxisScale x = ui::position_scale(curve);
            QVERIFY(y.low < 0 && y.high > 0);
            for (const auto& [position, value] : points) {
                QVERIFY(y.low < value && value < y.high);
                QVERIFY(x.low < position && position < x.high);
            }
            for (const ui::AxisScale& scale : {x, y}) {
                const double ticks = (scale.high - scale.low) / scale.tick;
                QVERIFY2(ticks >= 2 && ticks <= 12, QByteArray::number(ticks));
            }
        }
    }

    void pointing_at_a_curve_reads_the_nearest_section() {
        ui::ForceCurve curve = ui::blank_diagram()[4];  // My
        curve.points = {{0.0, -12.5}, {1.75, 3.25}, {3.5, 40.0}};
        QCOMPARE(ui::point_text(curve, 1.5), std::string("Section at 1.75 m: My = 3.25 kNm"));
        QCOMPARE(ui::point_text(curve, 3.0), std::string("Section at 3.5 m: My = 40 kNm"));
        curve.points.clear();
        QCOMPARE(ui::point_text(curve, 1.0), std::string());
    }

    void the_completion_button_opens_diagrams_that_filter_and_plot() {
        testsupport::TempDir dir;
        fixtures::SafModel saf;
        saf.members = 12;
        fixtures::ForcesModel forces;
        forces.members = 12;
        const uitest::InputPair inputs = uitest::write_inputs(dir.path(), saf, forces);
        uitest::Harness h;
        ui::CorvennaApp& app = *h.app;
        app.saf_path->set(uitest::qpath(inputs.saf));
        app.forces_path->set(uitest::qpath(inputs.forces));
        app.out_path->set(uitest::qpath(dir.file("out.xlsx")));
        app._on_run();
        QVERIFY(uitest::wait_for_run_end(app));
        const SavedSheet sheet = read_saved_sheet(dir.file("out.xlsx"));

        QVERIFY(app.btn_diagrams->isEnabled());
        app.btn_diagrams->click();
        QVERIFY(app._diagrams);
        ui::ForceDiagramWindow& window = *app._diagrams;
        QVERIFY(window.isVisible());
        QCOMPARE(listed(window.member_list).size(), 12);
        QVERIFY(plots_saved_rows(window, sheet, "M1", "LComb1"));
        for (std::size_t f = 0; f < 6; ++f) {
            QVERIFY(has_titled_axes_and_zero_line(
                window.charts[f],
                saf::result_header(saf::result_force_column(saf::ResultForce(f)))));
        }

        // Typing filters the members; the picked one stays while it is listed.
        QTest::keyClicks(window.member_filter, QStringLiteral("1"));
        QCOMPARE(listed(window.member_list), QStringList({"M1", "M10", "M11", "M12"}));
        QVERIFY(plots_saved_rows(window, sheet, "M1", "LComb1"));
        QTest::keyClicks(window.member_filter, QStringLiteral("1"));
        QCOMPARE(listed(window.member_list), QStringList({"M11"}));
        QVERIFY(plots_saved_rows(window, sheet, "M11", "LComb1"));
        // Each load case shows its formula beside its name, and the filter matches both.
        QCOMPARE(listed(window.load_case_list),
                 QStringList({"LComb1 \u2014 1.2*LC1+1.6*LC2", "LComb2 \u2014 1.2*LC1+0.8*LC2",
                              "LComb3 \u2014 1.2*LC1+1.6*LC2"}));
        QTest::keyClicks(window.load_case_filter, QStringLiteral("0.8*"));
        QCOMPARE(listed(window.load_case_list), QStringList({"LComb2 \u2014 1.2*LC1+0.8*LC2"}));
        QVERIFY(plots_saved_rows(window, sheet, "M11", "LComb2"));
        window.load_case_filter->clear();
        QTest::keyClicks(window.load_case_filter, QStringLiteral("comb3"));
        QCOMPARE(listed(window.load_case_list), QStringList({"LComb3 \u2014 1.2*LC1+1.6*LC2"}));
        QVERIFY(plots_saved_rows(window, sheet, "M11", "LComb3"));
        QCOMPARE(window.heading->text(),
                 QStringLiteral("Member M11 \u00B7 LComb3 \u2014 1.2*LC1+1.6*LC2"));

        // Going to another member keeps the load case.
        window.member_filter->clear();
        window.member_list->setCurrentIndex(window.member_list->model()->index(1, 0));
        QVERIFY(plots_saved_rows(window, sheet, "M2", "LComb3"));

        QTest::keyClicks(window.member_filter, QStringLiteral("zz"));
        QVERIFY(listed(window.member_list).isEmpty());
        QVERIFY(plotted(window.charts[0]).empty());

        QVERIFY(window.select(QStringLiteral("M7"), QStringLiteral("LComb2")));
        QVERIFY(plots_saved_rows(window, sheet, "M7", "LComb2"));
        QVERIFY(!window.select(QStringLiteral("M99"), QStringLiteral("LComb2")));
        QVERIFY(plots_saved_rows(window, sheet, "M7", "LComb2"));

        // A second click brings the same window forward; a new project closes it.
        app.btn_diagrams->click();
        QCOMPARE(app._diagrams.data(), &window);
        QPointer<ui::ForceDiagramWindow> shown = app._diagrams;
        app.btn_process_another->click();
        QVERIFY(!app._diagrams);
        QVERIFY(!window.isVisible());
        QTRY_VERIFY(!shown);  // and then gone, with the rows it held
    }

    void tick_labels_are_whole_multiples_written_to_the_ticks_decimals() {
        struct Case {
            ui::AxisScale scale;
            QStringList labels;
        };
        const Case cases[] = {
            {{-1, 1, 0.5}, {"-1.0", "-0.5", "0.0", "0.5", "1.0"}},
            // Steps that binary fractions cannot hold: summing them up leaves noise at zero.
            {{-0.36, 0.06, 0.1}, {"-0.3", "-0.2", "-0.1", "0.0"}},
            {{-0.0006, 0.0031, 0.001}, {"0.000", "0.001", "0.002", "0.003"}},
            {{0.1, 0.35, 0.05}, {"0.10", "0.15", "0.20", "0.25", "0.30", "0.35"}},
            {{-0.1, 3.6, 1}, {"0", "1", "2", "3"}},
            {{-130, 1040, 250}, {"0", "250", "500", "750", "1000"}},
            {{-2.6e6, 1.3e6, 1e6}, {"-2000000", "-1000000", "0", "1000000"}},
            {{0, 1, 0.25}, {"0.00", "0.25", "0.50", "0.75", "1.00"}},
            {{0, 1, 0}, {}},
        };
        for (const Case& c : cases) {
            QStringList labels;
            for (const auto& [value, label] : ui::tick_labels(c.scale)) {
                labels << QString::fromStdString(label);
                // Zero is exactly zero, and every tick a whole multiple of the step.
                QVERIFY(!std::signbit(value) || value != 0);
                QCOMPARE(value, std::round(value / c.scale.tick) * c.scale.tick);
            }
            QCOMPARE(labels, c.labels);
        }

        // In the window: a member without torsion labels its Mx axis at round values.
        auto table = std::make_shared<forces::MemberForceTable>();
        const std::uint32_t beam = table->intern_member("B1");
        auto rows = std::make_shared<saf::ResultRows>();
        rows->forces = table;
        rows->load_cases = {"LC1"};
        for (int i = 0; i < 5; ++i) {
            forces::ForceRow row;
            row.member = beam;
            row.N_kN = 0.1 * i - 0.3;  // -0.3 … 0.1: steps of 0.1
            table->rows.push_back(row);
            rows->rows.push_back({0.875 * i, static_cast<std::uint32_t>(i), 1, 0});
        }
        uitest::FakeDialogs dialogs;
        ui::ForceDiagramWindow window(std::make_shared<const ui::ForceDiagramData>(rows),
                                      diagram_fonts(), dialogs, nullptr);
        QCOMPARE(axis_labels(window.charts[3], Qt::Vertical),
                 QStringList({"-1.0", "-0.5", "0.0", "0.5", "1.0"}));
        QCOMPARE(axis_labels(window.charts[0], Qt::Vertical),
                 QStringList({"-0.3", "-0.2", "-0.1", "0.0", "0.1"}));
        QCOMPARE(axis_labels(window.charts[0], Qt::Horizontal), QStringList({"0", "1", "2", "3"}));
    }

    void a_new_pick_repaints_the_whole_chart() {
        const auto run = run_for_diagrams(4);
        uitest::FakeDialogs dialogs;
        ui::ForceDiagramWindow used(run->data, diagram_fonts(), dialogs, nullptr);
        ui::ForceDiagramWindow fresh(run->data, diagram_fonts(), dialogs, nullptr);
        for (ui::ForceDiagramWindow* window : {&used, &fresh}) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
        }
        // The first window draws two other diagrams before the one the fresh one draws alone.
        QApplication::processEvents();
        QVERIFY(used.select(QStringLiteral("M3"), QStringLiteral("LComb1")));
        QApplication::processEvents();
        const QImage between = used.plots_panel->grab().toImage();
        QVERIFY(used.select(QStringLiteral("M1"), QStringLiteral("LComb2")));
        QApplication::processEvents();
        QVERIFY(fresh.select(QStringLiteral("M1"), QStringLiteral("LComb2")));
        QApplication::processEvents();
        const QImage first = used.plots_panel->grab().toImage();
        const QImage second = used.plots_panel->grab().toImage();
        const QImage alone = fresh.plots_panel->grab().toImage();
        QVERIFY(first != between);
        QCOMPARE(first, second);
        QCOMPARE(first, alone);
    }

    void pointing_at_a_plot_reads_member_load_case_position_and_value() {
        const auto run = run_for_diagrams(4);
        uitest::FakeDialogs dialogs;
        ui::ForceDiagramWindow window(run->data, diagram_fonts(), dialogs, nullptr);
        QVERIFY(show_and_pick(window, "M2", "LComb3"));
        QCOMPARE(window.readout->text(), QStringLiteral("Point at a curve to read its values."));

        const auto& saved = run->sheet.groups.at({"M2", "LComb3"});
        const ui::ForceDiagram blank = ui::blank_diagram();
        for (const std::size_t f : {std::size_t{0}, std::size_t{4}}) {
            const ui::ForceCurve& named = blank[f];
            for (const auto& [position, value] : saved[f]) {
                // On the marker, and a little above it: the section is read by its position.
                for (const double above : {0.0, 12.0}) {
                    const QPointF at = drawn_at(window.charts[f], window.chart_views[f],
                                                QPointF(position, value)) -
                                       QPointF(0, above);
                    move_pointer(window.chart_views[f], at);
                    const QString expected =
                        QStringLiteral("Member M2 \u00B7 LComb3 \u00B7 Section at %1 m: %2 = %3 %4")
                            .arg(QString::fromStdString(corvenna::general_number(position, 6)),
                                 QString::fromStdString(named.name),
                                 QString::fromStdString(corvenna::general_number(value, 6)),
                                 QString::fromStdString(named.unit));
                    QCOMPARE(window.readout->text(), expected);
                }
            }
        }
        // Outside the plot area, and once the pointer leaves, the hint comes back.
        move_pointer(window.chart_views[0], QPointF(1, 1));
        QCOMPARE(window.readout->text(), QStringLiteral("Point at a curve to read its values."));
        const auto& first = saved[0].front();
        move_pointer(window.chart_views[0], drawn_at(window.charts[0], window.chart_views[0],
                                                     QPointF(first.first, first.second)));
        QVERIFY(window.readout->text().startsWith(u"Member M2"));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(window.chart_views[0]->viewport(), &leave);
        QCOMPARE(window.readout->text(), QStringLiteral("Point at a curve to read its values."));
    }

    void escape_closes_and_arrows_in_a_filter_move_the_pick() {
        const auto run = run_for_diagrams(4);
        uitest::FakeDialogs dialogs;
        ui::ForceDiagramWindow window(run->data, diagram_fonts(), dialogs, nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        struct Step {
            QLineEdit* filter;
            Qt::Key key;
            const char* member;
            const char* load_case;
        };
        const Step steps[] = {
            {window.member_filter, Qt::Key_Down, "M2", "LComb1"},
            {window.member_filter, Qt::Key_Down, "M3", "LComb1"},
            {window.member_filter, Qt::Key_Up, "M2", "LComb1"},
            {window.member_filter, Qt::Key_Up, "M1", "LComb1"},
            {window.member_filter, Qt::Key_Up, "M1", "LComb1"},  // stays on the first
            {window.load_case_filter, Qt::Key_Down, "M1", "LComb2"},
            {window.load_case_filter, Qt::Key_Down, "M1", "LComb3"},
            {window.load_case_filter, Qt::Key_Down, "M1", "LComb3"},  // stays on the last
            {window.load_case_filter, Qt::Key_Up, "M1", "LComb2"},
        };
        for (const Step& step : steps) {
            step.filter->setFocus();
            QTest::keyClick(step.filter, step.key);
            QCOMPARE(QApplication::focusWidget(), step.filter);  // typing goes on
            QVERIFY2(plots_saved_rows(window, run->sheet, step.member, step.load_case),
                     (std::string(step.member) + " " + step.load_case).c_str());
        }
        // Within a filtered list too.
        QTest::keyClicks(window.member_filter, QStringLiteral("m"));
        QTest::keyClick(window.member_filter, Qt::Key_Down);
        QVERIFY(plots_saved_rows(window, run->sheet, "M2", "LComb2"));

        QTest::keyClick(window.member_filter, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
    }

    void saves_the_plots_as_png_and_the_values_as_csv() {
        const auto run = run_for_diagrams(4);
        uitest::FakeDialogs dialogs;
        ui::ForceDiagramWindow window(run->data, diagram_fonts(), dialogs, nullptr);
        QVERIFY(show_and_pick(window, "M2", "LComb3"));
        const fs::path folder = run->dir.path() / "report \xc3\xa4";
        fs::create_directories(folder);

        // Cancelled: nothing is written.
        dialogs.answer.clear();
        window.save_image_button->click();
        window.save_data_button->click();
        QCOMPARE(dialogs.shown.size(), std::size_t{2});
        QCOMPARE(dialogs.shown[0].file_name, QStringLiteral("M2 LComb3.png"));
        QCOMPARE(dialogs.shown[0].default_suffix, QStringLiteral("png"));
        QCOMPARE(dialogs.shown[0].filters.at(0).patterns, QStringLiteral("*.png"));
        QCOMPARE(dialogs.shown[1].file_name, QStringLiteral("M2 LComb3.csv"));
        QCOMPARE(dialogs.shown[1].filters.at(0).patterns, QStringLiteral("*.csv"));
        QVERIFY(fs::is_empty(folder));

        // The image: the heading above the six plots as the window shows them.
        dialogs.answer = uitest::qpath(folder / "M2 LComb3.png");
        window.save_image_button->click();
        const QImage image(dialogs.answer);
        QVERIFY(!image.isNull());
        const QImage plots = window.plots_panel->grab().toImage();
        const int below = image.height() - plots.height();
        QCOMPARE(image.width(), plots.width());
        QCOMPARE(below, window.heading->height() + 8);
        QCOMPARE(
            image.copy(0, below, plots.width(), plots.height()).convertToFormat(plots.format()),
            plots);

        // The values: a header with units and the saved sheet's rows of the pair.
        dialogs.answer = uitest::qpath(folder / "M2 LComb3.csv");
        window.save_data_button->click();
        QFile csv(dialogs.answer);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"));
        const auto& saved = run->sheet.groups.at({"M2", "LComb3"});
        QCOMPARE(lines.size(), static_cast<qsizetype>(saved[0].size()) + 2);  // + header, end
        QCOMPARE(lines.front(), QStringLiteral("Member,Load case,Section at [m],N [kN],Vy [kN],"
                                               "Vz [kN],Mx [kNm],My [kNm],Mz [kNm]"));
        QCOMPARE(lines.back(), QString());
        for (std::size_t i = 0; i < saved[0].size(); ++i) {
            QStringList fields = {
                QStringLiteral("M2"), QStringLiteral("LComb3"),
                QString::fromStdString(corvenna::shortest_number(saved[0][i].first))};
            for (std::size_t f = 0; f < 6; ++f) {
                fields << QString::fromStdString(corvenna::shortest_number(saved[f][i].second));
            }
            QCOMPARE(lines[static_cast<qsizetype>(i) + 1], fields.join(QLatin1Char(',')));
        }
        QCOMPARE(dialogs.shown.size(), std::size_t{4});  // no error raised

        // A file that cannot be written is reported, not passed over.
        dialogs.answer = uitest::qpath(folder / "missing folder" / "values.csv");
        window.save_data_button->click();
        QCOMPARE(dialogs.shown.back().kind, QStringLiteral("error"));
        QCOMPARE(dialogs.shown.back().title, QStringLiteral("Could not save the values"));
    }

    void csv_leaves_a_missing_value_empty_and_quotes_texts() {
        ui::ForceDiagram diagram = ui::blank_diagram();
        for (std::size_t f = 0; f < 6; ++f) {
            diagram[f].points = {{0.0, 1.5 * static_cast<double>(f)}, {1.75, -0.1}};
        }
        diagram[5].points.erase(diagram[5].points.begin());  // Mz empty at the first section
        QCOMPARE(ui::diagram_csv("Beam, \"north\"", "LC1", diagram),
                 std::string("Member,Load case,Section at [m],N [kN],Vy [kN],Vz [kN],Mx [kNm],"
                             "My [kNm],Mz [kNm]\r\n"
                             "\"Beam, \"\"north\"\"\",LC1,0,0,1.5,3,4.5,6,\r\n"
                             "\"Beam, \"\"north\"\"\",LC1,1.75,-0.1,-0.1,-0.1,-0.1,-0.1,-0.1\r\n"));
        QCOMPARE(ui::diagram_csv("M1", "LC1", ui::blank_diagram()),
                 std::string("Member,Load case,Section at [m],N [kN],Vy [kN],Vz [kN],Mx [kNm],"
                             "My [kNm],Mz [kNm]\r\n"));
    }

    void no_written_rows_no_diagrams() {
        uitest::Harness h;
        pipeline::RunResult result;
        result.out_path = fs::path("/jobs") / "out.xlsx";
        h.app->_on_done(result);
        QVERIFY(!h.app->btn_diagrams->isEnabled());
        h.app->_on_show_diagrams();
        QVERIFY(!h.app->_diagrams);
    }
};

std::unique_ptr<QObject> make_force_diagram_test() { return std::make_unique<ForceDiagramTest>(); }

#include "force_diagram_test.moc"
