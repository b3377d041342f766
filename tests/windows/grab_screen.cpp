// Waits for a window to appear on an X display and saves the part of the screen that is not
// black as a PNG. scripts/windows.sh grabs the installed corvenna.exe with it, as Wine shows the
// program in its virtual desktop on Xvfb's screen.
//
//   QT_QPA_PLATFORM=xcb grab_screen OUT.png SECONDS [RRGGBB]
//
// Xvfb's screen starts black. The first area that is not black, at least MIN_SIDE pixels on each
// side, holding at least MIN_PIXELS pixels of the colour RRGGBB when one is given (a colour of the
// awaited window, not of the desktop around it) and the same in two grabs one second apart (the
// window has finished drawing), is saved. Exit status 0 when saved, 1 when no such area appeared
// within SECONDS, 2 bad usage.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int MIN_SIDE = 200;
constexpr int MIN_PIXELS = 500;

int pixels_of(const QImage& image, QRgb colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) count += (line[x] & 0xFFFFFFu) == colour;
    }
    return count;
}

QRect not_black(const QImage& image) {
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0xFFFFFFu) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: grab_screen OUT.png SECONDS [RRGGBB]\n");
        return 2;
    }
    const int seconds = std::atoi(argv[2]);
    const bool awaits_colour = argc == 4;
    const QRgb colour = awaits_colour ? std::strtoul(argv[3], nullptr, 16) & 0xFFFFFFu : 0;
    QScreen* screen = QGuiApplication::primaryScreen();
    QElapsedTimer clock;
    clock.start();
    QImage previous;
    while (clock.elapsed() < seconds * 1000LL) {
        const QImage shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        const QRect area = not_black(shot);
        if (area.width() >= MIN_SIDE && area.height() >= MIN_SIDE &&
            (!awaits_colour || pixels_of(shot, colour) >= MIN_PIXELS)) {
            const QImage window = shot.copy(area);
            if (window == previous) {
                if (!window.save(QString::fromLocal8Bit(argv[1]))) {
                    std::fprintf(stderr, "grab_screen: cannot write %s\n", argv[1]);
                    return 1;
                }
                std::printf("%dx%d at %d,%d\n", area.width(), area.height(), area.x(), area.y());
                return 0;
            }
            previous = window;
        }
        QThread::msleep(1000);
    }
    std::fprintf(stderr, "grab_screen: no window appeared within %d s\n", seconds);
    return 1;
}
