// The platform's gauge: a progress bar filled from the left, with its percentage in the
// middle.
#pragma once

#include <QColor>
#include <QProgressBar>

// Painted by itself, in the same way under every style: a thin frame, the filled part in
// ForeColor and the rest in BackColor. The percentage is drawn in BackColor where it lies
// over the filled part and in ForeColor over the rest, so it reads on both.
class TGauge : public QProgressBar {
public:
    explicit TGauge(QWidget* parent = nullptr);

    QColor ForeColor() const { return m_foreColor; }
    void SetForeColor(const QColor& color);
    QColor BackColor() const { return m_backColor; }
    void SetBackColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_foreColor = Qt::black;
    QColor m_backColor = Qt::white;
};
