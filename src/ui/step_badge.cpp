#include "ui/step_badge.h"

#include <QPainter>
#include <QRectF>

namespace ui {
namespace {

constexpr int SIDE = 28;

}  // namespace

StepBadge::StepBadge(const QString& number, const QFont& font, const QColor& background,
                     const QColor& disc, const QColor& digit, QWidget* parent)
    : QWidget(parent), number_(number), background_(background), disc_(disc), digit_(digit) {
    setFixedSize(SIDE, SIDE);
    setFont(font);
    setFocusPolicy(Qt::NoFocus);
}

void StepBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), background_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc_);
    painter.drawEllipse(QRectF(1, 1, SIDE - 2, SIDE - 2));
    // Centred on (14, 13), a pixel above the middle: digits sit optically centred there.
    painter.setPen(digit_);
    painter.drawText(QRectF(0, -1, SIDE, SIDE), Qt::AlignCenter, number_);
}

}  // namespace ui
