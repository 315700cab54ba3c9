/*
 * Animates a card out of its anchor button and fills it with readings while it is open. toggle()
 * picks openCard() or closeCard(), which run the same two-step geometry animation forwards or
 * backwards; closeNow() skips it. The open flag changes at once, ahead of the animation, and both
 * the event filter and refresh() do nothing while it is false. The monitor is made at the first
 * opening and kept, and a one-second timer drives refresh() until the card closes.
 */
#include "widgets/HardwarePanel.h"

#include "widgets/MeterBar.h"
#include "widgets/Theme.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kGap = 8;

// Numbers always with a decimal point and no grouping, whatever the interface language.
QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

HardwarePanel::HardwarePanel(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, false);
    hide();

    // The rows live in a child of their own, so they can be hidden as a block while the card is
    // too narrow or too low for them.
    content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 12, 16, 14);
    layout->setSpacing(10);
    titleLabel = new QLabel(tr("Hardware"), content);
    titleLabel->setTextFormat(Qt::PlainText);
    QFont bold = titleLabel->font();
    bold.setWeight(QFont::Bold);
    titleLabel->setFont(bold);
    layout->addWidget(titleLabel);
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(12);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addStretch();
    cpuRow = makeRow(grid, 0, tr("CPU"), 80, 90);
    ramRow = makeRow(grid, 1, tr("RAM"), 80, 90);
    vramRow = makeRow(grid, 2, tr("VRAM"), 80, 90);
    sharedRow = makeRow(grid, 3, tr("Shared memory"), 80, 90);
    tempRow = makeRow(grid, 4, tr("GPU temp"), 75, 85);
    content->hide();

    group = new QSequentialAnimationGroup(this);
    grow1 = new QPropertyAnimation(this, "geometry", group);
    grow1->setDuration(220);
    grow1->setEasingCurve(QEasingCurve::OutCubic);
    grow2 = new QPropertyAnimation(this, "geometry", group);
    grow2->setDuration(260);
    grow2->setEasingCurve(QEasingCurve::OutCubic);
    group->addAnimation(grow1);
    group->addAnimation(grow2);
    // The rows show while the height grows, so they rise into view from the bottom edge.
    connect(group, &QSequentialAnimationGroup::currentAnimationChanged, this,
            [this](QAbstractAnimation *current) { content->setVisible(current == grow2); });
    // Finishing forwards leaves the card up; only the backward run ends in hiding it.
    connect(group, &QAbstractAnimation::finished, this, [this] {
        if (group->direction() == QAbstractAnimation::Backward) {
            content->hide();
            hide();
        }
    });

    timer = new QTimer(this);
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, &HardwarePanel::refresh);

    // The application-wide filter sees presses and keys whichever widget receives them. Events of
    // the parent arrive here twice, through the application and through its own filter, but the
    // first closing clears open, so the second pass does nothing.
    if (qApp)
        qApp->installEventFilter(this);
    if (parent)
        parent->installEventFilter(this);
}

HardwarePanel::~HardwarePanel() = default;

const HardwarePanel::Row &HardwarePanel::row(int index) const
{
    // An index outside 0 to 3 gives the temperature row.
    switch (index) {
    case 0:
        return cpuRow;
    case 1:
        return ramRow;
    case 2:
        return vramRow;
    case 3:
        return sharedRow;
    default:
        return tempRow;
    }
}

HardwarePanel::Row HardwarePanel::makeRow(QGridLayout *grid, int r, const QString &name, double warnAt, double badAt)
{
    Row row;
    row.label = new QLabel(name, content);
    // The meter and the value keep their widths; a long name ("Shared memory", or a longer
    // translation) goes onto a second line rather than being cut.
    row.label->setWordWrap(true);
    row.bar = new MeterBar(warnAt, badAt, content);
    row.bar->setFixedHeight(10);
    row.bar->setMinimumWidth(90);
    row.valueLabel = new QLabel(QStringLiteral("-"), content);
    row.valueLabel->setMinimumWidth(92);
    row.valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(row.label, r, 0);
    grid->addWidget(row.bar, r, 1);
    grid->addWidget(row.valueLabel, r, 2);
    return row;
}

void HardwarePanel::toggle(QWidget *anchorWidget)
{
    anchor = anchorWidget;
    if (!open)
        openCard();
    else
        closeCard();
}

void HardwarePanel::openCard()
{
    QWidget *p = parentWidget();
    // Without an anchor or a parent there is nothing to measure from, so the card stays closed.
    // The anchor is a QPointer and turns null when its button is destroyed.
    if (!anchor || !p)
        return;
    // A closing run may still be under way; it has to end before its start and end values are
    // replaced.
    group->stop();

    // The anchor may sit deeper in the widget tree, so its corner goes through global coordinates
    // into those of the parent, which setGeometry() expects.
    const QPoint topLeft = p->mapFromGlobal(anchor->mapToGlobal(QPoint(0, 0)));
    const int px = topLeft.x();
    const int py = topLeft.y();
    const int aw = anchor->width();
    const int ah = anchor->height();
    const int bottom = py + ah - 1;
    const int centre = (px + (px + aw - 1)) / 2;

    QRect start;
    QRect wide;
    // The card grows towards the roomier side. In a parent 1000 wide, an anchor at x 20 and 40
    // wide has its centre at 39, so the card starts at 20 + 40 + 8 = 68 and extends right. An
    // anchor at x 900 gives a card from 562 to 891.
    if (p->width() / 2 > centre) {
        start = QRect(px + aw + kGap, py, 0, ah);
        wide = QRect(start.x(), py, cardWidth, ah);
    } else {
        start = QRect(px - kGap, py, 0, ah);
        wide = QRect(px - kGap - cardWidth, py, cardWidth, ah); // right edge px - 9
    }
    // The bottom edge stays level with the anchor's while the top moves up. For an anchor at y 600
    // and 40 high, bottom is 639 and a 250 high card starts at 390.
    const QRect full(wide.x(), bottom - cardHeight + 1, cardWidth, cardHeight);
    grow1->setStartValue(start);
    grow1->setEndValue(wide);
    grow2->setStartValue(wide);
    grow2->setEndValue(full);

    open = true;
    if (!monitor)
        monitor = std::make_unique<HardwareMonitor>(monitorSources);
    // Sampling at every opening also keeps the first load from averaging over the time the card
    // was closed.
    monitor->sample(); // the processor baseline; the first reading has no load figure

    content->hide();
    // The zero-width start is set before show(), so the card doesn't flash up at its previous
    // size.
    setGeometry(start);
    raise();
    show();
    group->setDirection(QAbstractAnimation::Forward);
    group->start();
    // Fills the rows before the first timer tick at 1000 ms, yet late enough after the baseline to
    // yield a load. If the card was closed meanwhile, refresh() returns at once.
    QTimer::singleShot(400, this, &HardwarePanel::refresh);
    timer->start();
}

void HardwarePanel::closeCard()
{
    open = false;
    timer->stop();
    // A run still in progress turns round where it stands. A finished one has to be started again
    // and then plays from its end.
    group->setDirection(QAbstractAnimation::Backward);
    if (group->state() != QAbstractAnimation::Running)
        group->start();
}

void HardwarePanel::closeNow()
{
    // Stopping midway doesn't lead to the finished handler, so the content and the card are hidden
    // here directly.
    open = false;
    timer->stop();
    group->stop();
    content->hide();
    hide();
}

bool HardwarePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (!open)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Hide:
        if (watched == parentWidget())
            closeNow();
        break;
    case QEvent::MouseButtonPress: {
        // The press may belong to any widget, so everything is compared in global coordinates. The
        // event itself is passed on and still reaches its target.
        const QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        const QRect card(mapToGlobal(QPoint(0, 0)), size());
        // A press on the anchor is left to it: its click toggles, so the card closes only once.
        const QRect onAnchor = anchor ? QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size()) : QRect();
        if (!card.contains(at) && !onAnchor.contains(at))
            closeCard();
        break;
    }
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            closeCard();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void HardwarePanel::paintEvent(QPaintEvent *)
{
    const ThemeTokens &t = Theme::tokens(Theme::current());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.accent, 2));
    p.setBrush(t.panel);
    // The inset of 1 keeps the 2 pixel outline inside the widget.
    p.drawRoundedRect(QRectF(1, 1, width() - 2, height() - 2), 12, 12);
    // During the width phase the rows are hidden, and a plain caption stands in for them.
    if (content->isHidden()) {
        p.setPen(t.text);
        p.drawText(rect(), Qt::AlignCenter, tr("Hardware"));
    }
}

void HardwarePanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The content keeps its full height and is aligned to the bottom edge, so growing reveals it
    // without laying the rows out again for each height. At a height of 40 it starts at -210 and
    // shows its lowest 40 pixels.
    content->setGeometry(0, height() - cardHeight, width(), cardHeight);
}

void HardwarePanel::refresh()
{
    if (!open || !monitor)
        return;
    const HardwareSample s = monitor->sample();
    const QString none = tr("not available");
    // The text is built even for unknown values, but then dropped here in favour of the
    // placeholder, and the bar gets -1.
    auto fill = [&none](Row &row, bool known, const QString &text, double level) {
        row.valueLabel->setText(known ? text : none);
        row.bar->setValue(known ? level : -1);
    };

    fill(cpuRow, s.cpuPercent >= 0, QStringLiteral("%1 %").arg(fixed(s.cpuPercent, 0)), s.cpuPercent);
    // The total decides whether a pair is known and also guards the division. 8 of 16 GiB gives
    // "8.0 / 16.0" and a level of 50.
    fill(ramRow, s.ramTotalGB > 0, QStringLiteral("%1 / %2").arg(fixed(s.ramUsedGB, 1), fixed(s.ramTotalGB, 1)),
         s.ramTotalGB > 0 ? 100.0 * s.ramUsedGB / s.ramTotalGB : -1);
    fill(vramRow, s.vramTotalGB > 0, QStringLiteral("%1 / %2").arg(fixed(s.vramUsedGB, 1), fixed(s.vramTotalGB, 1)),
         s.vramTotalGB > 0 ? 100.0 * s.vramUsedGB / s.vramTotalGB : -1);
    fill(sharedRow, s.sharedTotalGB > 0, QStringLiteral("%1 GB").arg(fixed(s.sharedUsedGB, 1)),
         s.sharedTotalGB > 0 ? 100.0 * s.sharedUsedGB / s.sharedTotalGB : -1);
    // Degrees are read as a percentage of the bar.
    fill(tempRow, s.gpuTempC >= 0, QStringLiteral("%1 \u00B0C").arg(s.gpuTempC), s.gpuTempC);

    titleLabel->setText(s.gpuName.isEmpty() ? tr("Hardware") : tr("Hardware  -  %1").arg(s.gpuName));
}
