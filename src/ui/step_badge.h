// The numbered disc at the left of each step card.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace ui {

/// A 28 × 28 px drawing of `number` centred on a filled disc.
class StepBadge : public QWidget {
    Q_OBJECT

public:
    /// Badge showing `number` in `font` and `digit` colour on a `disc` disc over `background`.
    StepBadge(const QString& number, const QFont& font, const QColor& background,
              const QColor& disc, const QColor& digit, QWidget* parent);

    /// The text drawn on the disc.
    const QString& number() const noexcept { return number_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString number_;
    QColor background_;
    QColor disc_;
    QColor digit_;
};

}  // namespace ui
