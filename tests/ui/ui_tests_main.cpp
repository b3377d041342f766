// Runs every window test object; the window tests need no display (offscreen platform).
#include <QApplication>

#include "window_test_support.h"

std::unique_ptr<QObject> make_window_look_test();
std::unique_ptr<QObject> make_run_control_test();
std::unique_ptr<QObject> make_completion_test();
std::unique_ptr<QObject> make_force_diagram_test();

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::vector<std::unique_ptr<QObject>> tests;
    tests.push_back(make_window_look_test());
    tests.push_back(make_run_control_test());
    tests.push_back(make_completion_test());
    tests.push_back(make_force_diagram_test());
    return uitest::run_test_objects(tests, argc, argv);
}
