/*
 * Paints a rounded progress bar in three layers, background, accent fill and gloss; setValue
 * stores the share and schedules the repaint that reads it.
 */
#include "app/MiniBar.h"

#include "widgets/Theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

MiniBar::MiniBar(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(kHeight);
    setMaximumWidth(kMaxWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MiniBar::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
}

void MiniBar::paintEvent(QPaintEvent *)
{
    const ThemeTokens t = Theme::tokens(Theme::current());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all(rect());
    QPainterPath clip;
    clip.addRoundedRect(all, 5, 5);
    p.setClipPath(clip);

    p.fillRect(all, t.bg);
    // The stored value may lie outside the range, so the limit is applied here: on a 200 pixel
    // wide bar 0.25 fills 50 pixels, and 1.3 fills 200 rather than 260.
    const double share = std::clamp(m_value, 0.0, 1.0);
    p.fillRect(QRectF(0, 0, all.width() * share, all.height()), t.accent);

    // A gloss with a sharp edge at half height.
    QLinearGradient gloss(all.topLeft(), all.bottomLeft());
    gloss.setColorAt(0.0, QColor(255, 255, 255, 130));
    gloss.setColorAt(0.5, QColor(255, 255, 255, 30));
    gloss.setColorAt(0.52, QColor(0, 0, 0, 35));
    gloss.setColorAt(1.0, QColor(255, 255, 255, 20));
    p.fillRect(all, gloss);
}
