// The force diagrams: the data grouped by member and load case against the saved result sheet,
// natural order, axis scales, and the window opened from the completion actions.
#include <QAbstractAxis>
#include <QApplication>
#include <QChart>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListView>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <map>

#include "common/cell_forms.h"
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
        QTest::keyClicks(window.load_case_filter, QStringLiteral("comb3"));
        QCOMPARE(listed(window.load_case_list), QStringList({"LComb3"}));
        QVERIFY(plots_saved_rows(window, sheet, "M11", "LComb3"));
        QCOMPARE(window.heading->text(), QStringLiteral("Member M11 \u00B7 LComb3"));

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
