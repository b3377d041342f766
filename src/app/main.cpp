// The program's entry: the window and the event loop, until the window closes.
#include <QApplication>
#include <QCommandLineParser>
#include <cstdlib>

#include "common/version.h"
#include "ui/corvenna_app.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvenna"));
    QApplication::setApplicationVersion(QString::fromLatin1(corvenna::VERSION));
    // --help and --version only: everything else happens in the window.
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Combines a RISA-3D SAF export and its member section forces export into "
                       "one SAF workbook, in a window."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);

    ui::CorvennaApp window;
    window.show();
    const int code = QApplication::exec();
    if (window.worker_running()) {
        // The window closed mid-run. Static destructors must not run under the worker's feet,
        // so the process ends here; the output is written atomically, so no half-written
        // workbook is left behind. (std::_Exit, as MinGW's C library has no quick_exit and no
        // quick-exit handler is registered.)
        std::_Exit(code);
    }
    return code;
}
