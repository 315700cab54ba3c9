/*
 * Slides a media panel in and out by animating its fixed width, with a tab in a separate column to
 * trigger it. toggle() flips the open state, and place() brings width and visibility in line with
 * it. During a slide the widget named by the freeze source shows a picture of itself in place of
 * its children. After opening, a timer hands the panel its folder and starts the scan.
 */
#include "page/MediaColumn.h"

#include "page/ProfilePage.h"
#include "widgets/MediaPreviewPanel.h"
#include "widgets/VerticalTab.h"

#include <QApplication>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

MediaColumn::MediaColumn(QWidget *page)
    : QWidget(page)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 18, 0, 12);
    m_panel = new MediaPreviewPanel(this);
    // No width and hidden match the closed state that m_open starts with.
    m_panel->setFixedWidth(0);
    m_panel->hide();
    // Closing from the panel takes the same way as the tab, so caption, width and m_open stay in
    // agreement.
    m_panel->onClose = [this] { toggle(); };
    layout->addWidget(m_panel);

    // A child of the page, not of this column, so the tab stays visible while the column is
    // closed.
    m_tabColumn = new QWidget(page);
    m_tab = new VerticalTab(QString(), m_tabColumn);
    m_tabColumn->setFixedWidth(m_tab->width());
    auto *tabLayout = new QVBoxLayout(m_tabColumn);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabLayout->addStretch();
    tabLayout->addWidget(m_tab);
    tabLayout->addStretch();
    connect(m_tab, &QPushButton::clicked, this, &MediaColumn::toggle);
    updateCaption();
}

int MediaColumn::openWidth(int pageWidth)
{
    // The steps meet without a jump: 902 / 3 is 300 and 1382 / 3 is 460 in whole numbers.
    if (pageWidth <= 902)
        return 300;
    if (pageWidth <= 1382)
        return pageWidth / 3;
    return 460;
}

int MediaColumn::targetWidth() const
{
    return m_open ? openWidth(parentWidget() ? parentWidget()->width() : width()) : 0;
}

void MediaColumn::updateCaption()
{
    const bool rtl = QApplication::layoutDirection() == Qt::RightToLeft;
    // Equal values give the left arrow: closed in a left-to-right layout, or open in a
    // right-to-left one.
    const QChar arrow = m_open == rtl ? QChar(0x25C0) : QChar(0x25B6);
    m_tab->setText(arrow + QStringLiteral("  ") + ProfilePage::tr("Media preview"));
}

void MediaColumn::toggle()
{
    m_open = !m_open;
    updateCaption();
    place(true);
    if (m_open) {
        QTimer::singleShot(kScanAfterOpenMs, this, [this] {
            // The user may have closed the column again while the timer ran.
            if (!m_open || !m_panel)
                return;
            m_panel->setFolder(m_folderSource ? m_folderSource() : QString());
            m_panel->refresh(true);
        });
    }
}

void MediaColumn::place(bool animated)
{
    if (!m_panel)
        return;
    const int target = targetWidth();
    if (!animated) {
        m_panel->setFixedWidth(target);
        m_panel->setVisible(m_open);
        return;
    }
    // Shown first so that the growing width can be seen; after closing, the finished handler hides
    // it.
    m_panel->show();

    // A large scene panel relays out at every step of the slide; a still picture of it does not.
    QList<QPointer<QWidget>> hidden;
    QPointer<QLabel> still;
    QWidget *frozen = m_freezeSource ? m_freezeSource() : nullptr;
    if (frozen && frozen->isVisible()) {
        // The picture must be taken before the children are hidden, and the label is made after
        // they are listed, so it is not hidden with them.
        const QPixmap picture = frozen->grab();
        for (QObject *child : frozen->children()) {
            if (child->isWidgetType() && static_cast<QWidget *>(child)->isVisible())
                hidden << static_cast<QWidget *>(child);
        }
        still = new QLabel(frozen);
        still->setPixmap(picture);
        still->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        still->setGeometry(frozen->rect());
        still->show();
        still->raise();
        for (const QPointer<QWidget> &child : std::as_const(hidden))
            child->hide();
    }

    auto *slide = new QVariantAnimation(this);
    slide->setDuration(kSlideMs);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setStartValue(m_panel->width());
    slide->setEndValue(target);
    QPointer<MediaPreviewPanel> panel(m_panel);
    connect(slide, &QVariantAnimation::valueChanged, this, [panel](const QVariant &value) {
        if (panel)
            panel->setFixedWidth(value.toInt());
    });
    // Only children that were visible before come back. The guarded pointers cover widgets deleted
    // during the slide.
    connect(slide, &QVariantAnimation::finished, this, [this, hidden, still] {
        m_panel->setVisible(m_open);
        for (const QPointer<QWidget> &child : hidden) {
            if (child)
                child->show();
        }
        if (still)
            still->deleteLater();
    });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}
