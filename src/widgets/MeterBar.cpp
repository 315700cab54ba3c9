/*
 * Paints one reading as a rounded track with a fill over it, on a scale of 0 to 100. setValue()
 * stores the reading as given and schedules a repaint; paintEvent() works out colour and width
 * from it and the current theme each time, so nothing derived is kept.
 */
#include "widgets/MeterBar.h"

#include "widgets/Theme.h"

#include <QPainter>

#include <algorithm>

namespace {
constexpr double kRadius = 5.0;
// Even a zero reading shows a sliver, so "known and idle" differs from "unknown".
constexpr double kMinFill = 10.0;
} // namespace

MeterBar::MeterBar(double warnAt, double badAt, QWidget *parent)
    : QWidget(parent)
    , m_warnAt(warnAt)
    , m_badAt(badAt)
{
}

void MeterBar::setValue(double value)
{
    m_value = value;
    update();
}

void MeterBar::paintEvent(QPaintEvent *)
{
    const ThemeTokens &t = Theme::tokens(Theme::current());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.border);
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    if (m_value < 0)
        return;

    // The bad threshold is tested first, so a value that reaches both takes the bad colour.
    const QColor fill = m_value >= m_badAt ? t.bad : (m_value >= m_warnAt ? t.warn : t.accent);
    const double w = width();
    // On a width of 200, a value of 50 fills 100, a value of 3 would fill 6 and is raised to 10,
    // and 130 is held to the full 200.
    double fillWidth = kMinFill;
    if (m_value > 100)
        fillWidth = w;
    else if (m_value > 0)
        fillWidth = std::max(kMinFill, w * m_value / 100.0);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0, 0, fillWidth, height()), kRadius, kRadius);
}
