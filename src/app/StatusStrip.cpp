#include "app/StatusStrip.h"

#include "app/MiniBar.h"
#include "widgets/ElidedLabel.h"

#include <QHBoxLayout>
#include <QLabel>

StatusStrip::StatusStrip(QWidget *parent)
    : QWidget(parent)
{
    // In a narrow window both texts give way before the bar and the header's buttons do: they
    // end in "…" (the sidebar shows the name whole).
    m_textLabel = new ElidedLabel(HeaderSummary::tr("Ready"));
    m_textLabel->setObjectName(QStringLiteral("statusText"));
    m_textLabel->setTextFormat(Qt::PlainText);

    m_miniBar = new MiniBar;
    // Still a bar beside a long name.
    m_miniBar->setMinimumWidth(40);
    m_miniBar->hide();

    m_countLabel = new ElidedLabel;
    m_countLabel->setObjectName(QStringLiteral("muted"));
    m_countLabel->setTextFormat(Qt::PlainText);
    m_countLabel->hide();

    // The header's buttons come first: in a window too narrow for both, the strip gives up its
    // room down to nothing rather than cut a button's caption.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 14, 0);
    row->setSpacing(14);
    row->addWidget(m_textLabel, 0);
    row->addWidget(m_miniBar, 1);
    row->addWidget(m_countLabel, 0);
    row->addStretch(1);
}

void StatusStrip::setStrip(const HeaderSummary::Strip &strip)
{
    m_textLabel->setText(strip.text);
    if (!strip.showProgress) {
        m_miniBar->hide();
        m_countLabel->hide();
        return;
    }
    m_miniBar->setValue(strip.share);
    m_miniBar->show();
    m_countLabel->setText(strip.countText);
    m_countLabel->show();
}
