// Draws the program icon and writes assets/icon.png (256 px) and assets/icon.ico (16 to 256 px,
// PNG-compressed entries). Build the target corvenna_draw_icons and run it with the assets
// folder as its argument.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtEndian>
#include <cstdio>

namespace {

// ico_bytes looks up each entry's size here by the index of its image, so the order of this list
// is the order of the directory entries and of the image data. The directory stores a width in one
// byte, with 0 standing for 256, so no size may exceed 256.
constexpr int SIZES[] = {16, 24, 32, 48, 64, 128, 256};

/// Two strands, RISA purple and accent orange, merging into one white arrow on a dark tile.
QImage draw_icon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; without this fill the corners outside the rounded
    // tile would show whatever was in memory.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are on a 256-unit canvas. At size 16 the factor is 0.0625, so the
    // 30-unit pen comes out 1.875 pixels wide.
    painter.scale(size / 256.0, size / 256.0);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor("#1A1A1A"));
    painter.drawRoundedRect(QRectF(8, 8, 240, 240), 48, 48);

    // The first control point is level with the start and the second level with the end, so the
    // curve leaves and arrives horizontally. Both strands end at (152, 128), whatever their start.
    const auto strand = [&painter](const QColor& colour, double start_y) {
        QPainterPath path(QPointF(56, start_y));
        path.cubicTo(QPointF(112, start_y), QPointF(104, 128), QPointF(152, 128));
        painter.setPen(QPen(colour, 30, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    };
    strand(QColor("#5E2F8A"), 72);
    strand(QColor("#F36E22"), 184);

    // Drawn after the strands and starting at x 150, just before their common end at 152, so the
    // white shaft covers the place where the two colours meet.
    painter.setPen(QPen(Qt::white, 30, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(150, 128), QPointF(176, 128));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPolygon(QPolygonF({QPointF(164, 84), QPointF(216, 128), QPointF(164, 172)}));
    return image;
}

QByteArray png_bytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void append_le16(QByteArray& out, quint16 value) {
    const quint16 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), sizeof le);
}

void append_le32(QByteArray& out, quint32 value) {
    const quint32 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), sizeof le);
}

/// ICONDIR, one ICONDIRENTRY per size, then the PNG images.
QByteArray ico_bytes() {
    QList<QByteArray> images;
    for (int size : SIZES) images << png_bytes(draw_icon(size));
    QByteArray out;
    append_le16(out, 0);  // reserved
    append_le16(out, 1);  // type: icon
    append_le16(out, static_cast<quint16>(images.size()));
    // Image data begins after the 6-byte header and one 16-byte entry per image: 6 + 16 * 7 = 118
    // for the seven sizes.
    quint32 offset = 6 + 16 * static_cast<quint32>(images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const int size = SIZES[i];
        out.append(static_cast<char>(size >= 256 ? 0 : size));  // width, 0 means 256
        out.append(static_cast<char>(size >= 256 ? 0 : size));  // height
        out.append('\0');                                       // palette size
        out.append('\0');                                       // reserved
        append_le16(out, 1);                                    // colour planes
        append_le16(out, 32);                                   // bits per pixel
        append_le32(out, static_cast<quint32>(images[i].size()));
        append_le32(out, offset);
        // The next image starts where this one ends, which holds only because the images are
        // appended below in the same order and without padding.
        offset += static_cast<quint32>(images[i].size());
    }
    for (const QByteArray& image : images) out.append(image);
    return out;
}

bool write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // Checked after the application object is built, because Qt removes the options it recognises
    // from argc and argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvenna_draw_icons <assets folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!write_file(folder + "/icon.png", png_bytes(draw_icon(256))) ||
        !write_file(folder + "/icon.ico", ico_bytes())) {
        std::fprintf(stderr, "cannot write the icons in %s\n", argv[1]);
        return 1;
    }
    return 0;
}
