#include "widgets/VerticalTab.h"

#include "widgets/Theme.h"

#include <QPainter>

VerticalTab::VerticalTab(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(24, 170);
    setFocusPolicy(Qt::NoFocus);
    // Repaint on entering and leaving so the hover colour follows the mouse.
    setAttribute(Qt::WA_Hover);
}

void VerticalTab::paintEvent(QPaintEvent *)
{
    const ThemeTokens &t = Theme::tokens(Theme::current());
    const int w = width();
    const int h = height();

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(underMouse() ? t.accent.lighter(112) : t.accent);
    // Ten pixels wider than the button: only the left corners show rounded.
    p.drawRoundedRect(QRectF(0, 0, w + 10, h), 10, 10);

    QFont f = font();
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(t.onAccent);
    p.translate(w * 0.5, h * 0.5);
    p.rotate(-90);
    p.drawText(QRectF(-h / 2.0, -w / 2.0, h, w), Qt::AlignCenter, text());
}
