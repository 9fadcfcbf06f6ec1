/*
 * Paints a progress bar in two colours, drawing the percentage twice under complementary clips so
 * that its colour changes exactly at the edge of the filled part.
 */
#include "platform/gui/Gauges.h"

#include <QPainter>
#include <algorithm>

TGauge::TGauge(QWidget* parent) : QProgressBar(parent) {
    // A new QProgressBar has no current value and shows no text until one is set.
    setValue(0);
}

void TGauge::SetForeColor(const QColor& color) {
    m_foreColor = color;
    update();
}

void TGauge::SetBackColor(const QColor& color) {
    m_backColor = color;
    update();
}

void TGauge::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), m_backColor);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    const qint64 span = static_cast<qint64>(maximum()) - minimum();
    // After a reset the value lies below the minimum; clamping makes that an empty bar.
    const qint64 done = std::clamp<qint64>(static_cast<qint64>(value()) - minimum(), 0, span);
    // With 98 pixels inside, range 0 to 200 and value 50, this is 98 * 50 / 200 = 24, rounded
    // down.
    const int width = span > 0 ? static_cast<int>(inner.width() * done / span) : 0;
    const QRect filled(inner.left(), inner.top(), width, inner.height());
    painter.fillRect(filled, m_foreColor);
    if (!isTextVisible()) {
        return;
    }
    const QString percentage = text();
    painter.setClipRect(filled);
    painter.setPen(m_backColor);
    painter.drawText(inner, Qt::AlignCenter, percentage);
    painter.setClipRect(
        QRect(filled.right() + 1, inner.top(), inner.width() - width, inner.height()));
    painter.setPen(m_foreColor);
    painter.drawText(inner, Qt::AlignCenter, percentage);
}
