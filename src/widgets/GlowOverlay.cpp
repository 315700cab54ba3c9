/*
 * Draws a pulsing accent glow along the inner edges of its parent, as a child widget that lets the
 * mouse through. setActive() and the static preview() both lead to applyVisibility(), which shows
 * or hides the overlay and starts or stops the endless animation. Each tick stores a phase and
 * asks for a repaint, and paintEvent() derives the band's thickness and opacity from it. An event
 * filter on the parent keeps the overlay at full size and on top.
 */
#include "widgets/GlowOverlay.h"

#include "widgets/Theme.h"

#include <QEasingCurve>
#include <QEvent>
#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// Every overlay ever built; preview() reaches them all. GUI thread only.
QList<QPointer<GlowOverlay>> g_overlays;

} // namespace

GlowOverlay::GlowOverlay(QWidget *parent)
    : QWidget(parent)
{
    g_overlays.append(QPointer<GlowOverlay>(this));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    if (parent)
        parent->installEventFilter(this);

    anim = new QVariantAnimation(this);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setDuration(3400);
    anim->setEasingCurve(QEasingCurve::InOutSine);
    anim->setLoopCount(-1);
    connect(anim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setPhase(v.toDouble()); });

    previewTimer = new QTimer(this);
    previewTimer->setSingleShot(true);
    connect(previewTimer, &QTimer::timeout, this, &GlowOverlay::endPreview);

    // An explicit hide keeps the overlay from appearing along with its parent; applyVisibility()
    // shows it when needed.
    hide();
    coverParent();
}

GlowOverlay::~GlowOverlay()
{
    g_overlays.removeIf([this](const QPointer<GlowOverlay> &p) { return p.isNull() || p.data() == this; });
}

void GlowOverlay::setActive(bool on)
{
    if (on == active)
        return;
    active = on;
    applyVisibility();
}

void GlowOverlay::setWidthSetting(int value)
{
    widthSetting = std::clamp(value, 20, 150);
    update();
}

void GlowOverlay::setDensitySetting(int value)
{
    densitySetting = std::clamp(value, 10, 200);
    update();
}

void GlowOverlay::refreshColor()
{
    update();
}

void GlowOverlay::preview(int width, int density)
{
    // Work on a copy: the visibility rule can run code that builds or drops overlays.
    const QList<QPointer<GlowOverlay>> overlays = g_overlays;
    for (const QPointer<GlowOverlay> &o : overlays) {
        if (!o || !o->parentWidget() || !o->parentWidget()->isVisible())
            continue;
        o->previewWidth = width;
        o->previewDensity = density;
        o->previewing = true;
        // Starting a running timer again restarts it, so repeated calls, as from a dragged slider,
        // prolong the preview.
        o->previewTimer->start(kPreviewMs);
        o->applyVisibility();
    }
}

int GlowOverlay::shownWidth() const
{
    // Zero or a negative preview value means none, and the stored setting applies.
    return previewWidth > 0 ? previewWidth : widthSetting;
}

int GlowOverlay::shownDensity() const
{
    return previewDensity > 0 ? previewDensity : densitySetting;
}

void GlowOverlay::setPhase(double value)
{
    phase = value;
    update();
}

double GlowOverlay::pulse() const
{
    // A triangle wave: phase 0.25 gives 0.5, 0.5 gives 1 and 0.75 gives 0.5 again, so the loop
    // restarts without a jump.
    return phase < 0.5 ? 2.0 * phase : 2.0 * (1.0 - phase);
}

int GlowOverlay::thickness() const
{
    const int w = shownWidth();
    const double p = pulse();
    // For a width of 100 this runs from 36 pixels at rest to 66 at the peak. The cap at a third of
    // the shorter side keeps opposite bands apart.
    const int grown = (6 * (int(0.5 * w * p) + int(0.6 * w))) / 10;
    return std::min(grown, std::min(width(), height()) / 3);
}

int GlowOverlay::edgeAlpha() const
{
    const int product = (int(110 * pulse()) + 70) * shownDensity();
    // At density 100 the alpha swings between 70 and 180. Products from 25600 up would pass 255
    // and are capped: density 200 at the peak gives 36000.
    return product > 25599 ? 255 : product / 100;
}

void GlowOverlay::applyVisibility()
{
    if (active || previewing) {
        // An overlay already on show keeps its running animation, so a preview does not make the
        // pulse jump.
        if (!isVisible()) {
            coverParent();
            anim->stop();
            anim->setCurrentTime(0);
            anim->start();
            show();
            raise();
        }
    } else if (isVisible()) {
        anim->stop();
        hide();
    }
    update();
}

void GlowOverlay::endPreview()
{
    previewing = false;
    previewWidth = -1;
    previewDensity = -1;
    // Stays visible if still active, now with the stored settings.
    applyVisibility();
}

void GlowOverlay::coverParent()
{
    if (QWidget *p = parentWidget()) {
        setGeometry(0, 0, p->width(), p->height());
        raise();
    }
}

bool GlowOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        const QEvent::Type type = event->type();
        // A child added later would lie above the overlay, so that event raises it again.
        if (type == QEvent::Resize || type == QEvent::Show || type == QEvent::ChildAdded)
            coverParent();
    }
    return QWidget::eventFilter(watched, event);
}

void GlowOverlay::paintEvent(QPaintEvent *)
{
    if (!active && !previewing)
        return;
    const int W = width();
    const int H = height();
    const int d = thickness();
    if (d <= 0)
        return;
    // The colour is fetched at every paint, which is why refreshColor() needs no more than an
    // update().
    QColor edge = Theme::tokens(Theme::current()).accent;
    QColor clear = edge;
    edge.setAlpha(edgeAlpha());
    clear.setAlpha(0);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(1, 1, W - 2, H - 2), 11, 11);
    p.setClipPath(clip);

    // Each band fades from the outer edge inwards; they overlap in the corners, which come out
    // stronger.
    auto band = [&](const QRect &r, QPointF from, QPointF to) {
        QLinearGradient g(from, to);
        g.setColorAt(0, edge);
        g.setColorAt(1, clear);
        p.fillRect(r, g);
    };
    band(QRect(0, 0, W, d), QPointF(0, 0), QPointF(0, d));
    band(QRect(0, H - d, W, d), QPointF(0, H), QPointF(0, H - d));
    band(QRect(0, 0, d, H), QPointF(0, 0), QPointF(d, 0));
    band(QRect(W - d, 0, d, H), QPointF(W, 0), QPointF(W - d, 0));
}
