/*
 * Shows one profile row: a dot styled through two dynamic properties, a name cut to fit, and a
 * close cross. The full name is kept apart from the label's text, which is worked out again from
 * it whenever the label's width or font changes. The cross only emits the profile's id; removing
 * the row is left to whoever listens.
 */
#include "app/ProfileItemWidget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>

namespace {
const char *const kState = "state";
const char *const kBlink = "blink";
} // namespace

ProfileItemWidget::ProfileItemWidget(const QString &id, const QString &name, QWidget *parent)
    : QWidget(parent)
    , m_id(id)
{
    setObjectName(QStringLiteral("profileItem"));

    m_dot = new QLabel(QStringLiteral("●"));
    m_dot->setObjectName(QStringLiteral("dot"));
    m_dot->setTextFormat(Qt::PlainText);

    m_nameLabel = new QLabel;
    m_nameLabel->setTextFormat(Qt::PlainText);
    // A long name is cut at the sidebar's edge instead of widening it; the tool tip holds it whole.
    m_nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_nameLabel->setMinimumWidth(0);
    // The layout gives the label its width after construction, so the first cut may be made for
    // the wrong width. The filter sees the resize and has the name cut again.
    m_nameLabel->installEventFilter(this);

    m_close = new QPushButton(QStringLiteral("✕"));
    m_close->setObjectName(QStringLiteral("closeX"));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setToolTip(tr("Close profile"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 4, 0);
    row->setSpacing(8);
    row->addWidget(m_dot, 0);
    row->addWidget(m_nameLabel, 1);
    row->addWidget(m_close, 0);

    setName(name);
    connect(m_close, &QPushButton::clicked, this, [this] { Q_EMIT closeRequested(m_id); });
}

void ProfileItemWidget::setName(const QString &name)
{
    m_name = name;
    showName();
    // Tool tips read markup when the text looks like it; this one shows the name as typed.
    m_nameLabel->setToolTip(Qt::convertFromPlainText(name, Qt::WhiteSpaceNormal));
}

void ProfileItemWidget::showName()
{
    // Cuts from the stored name, not from the label's present text, so letters come back when the
    // label grows.
    m_nameLabel->setText(m_nameLabel->fontMetrics().elidedText(m_name, Qt::ElideRight, m_nameLabel->width()));
}

bool ProfileItemWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_nameLabel && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        showName();
    return QWidget::eventFilter(watched, event);
}

QString ProfileItemWidget::stateName(Status status)
{
    switch (status) {
    case Status::Running:
        return QStringLiteral("running");
    case Status::Paused:
        return QStringLiteral("paused");
    case Status::Error:
    // Shares the red state's name with Error; the two differ only in blinkName, where ErrorActive
    // follows the phase.
    case Status::ErrorActive:
        return QStringLiteral("error");
    case Status::Done:
        return QStringLiteral("done");
    case Status::Idle:
        break;
    }
    return QStringLiteral("idle");
}

QString ProfileItemWidget::blinkName(Status status, bool blinkOn)
{
    const bool blinks = status == Status::Running || status == Status::ErrorActive;
    // A steady status answers "on" in both phases: Paused with the phase off gives "on", Running
    // gives "off". That constancy lets setStatus see no change for steady dots at each tick.
    return !blinks || blinkOn ? QStringLiteral("on") : QStringLiteral("off");
}

void ProfileItemWidget::setStatus(Status status, bool blinkOn)
{
    const QString state = stateName(status);
    const QString blink = blinkName(status, blinkOn);
    // The dot's own properties are the record of what was last shown. A new dot has neither, so
    // its first status gets through, Idle included.
    if (m_dot->property(kState).toString() == state && m_dot->property(kBlink).toString() == blink)
        return;
    m_dot->setText(status == Status::Done ? QStringLiteral("✓") : QStringLiteral("●"));
    m_dot->setProperty(kState, state);
    m_dot->setProperty(kBlink, blink);
    // A style sheet's property selectors are not evaluated again when a property changes. Unpolish
    // and polish force that, and must come after both properties are set.
    m_dot->style()->unpolish(m_dot);
    m_dot->style()->polish(m_dot);
    ++m_restyles;
}
