/*
 * Builds the bar's widgets and connects its two buttons. A click on the hardware button is handled
 * here by toggling the panel, while a click on the settings button is only passed on as
 * settingsClicked() for the owner to act on.
 */
#include "app/BottomBar.h"

#include "app/MainWindow.h"
#include "widgets/HardwarePanel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

BottomBar::BottomBar(QWidget *window, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("bottomBar"));
    setFixedHeight(kHeight);

    // The visible texts are looked up in MainWindow's translation context; a plain tr() would
    // search under another class name and miss those entries.
    m_hardwareButton = new QPushButton(MainWindow::tr("Hardware"));
    m_hardwareButton->setToolTip(MainWindow::tr("CPU, RAM, VRAM and GPU temperature"));
    m_hardwareButton->setCursor(Qt::PointingHandCursor);
    m_hardwarePanel = new HardwarePanel(window);

    m_settingsButton = new QPushButton(QStringLiteral("\u2699"));
    m_settingsButton->setToolTip(MainWindow::tr("Settings"));
    // The width of 46 is used again in the spacing that centres the caption, so change both
    // together.
    m_settingsButton->setFixedSize(46, 36);
    m_settingsButton->setStyleSheet(QStringLiteral("QPushButton { font-size: 24px; padding: 0; }"));
    m_settingsButton->setCursor(Qt::PointingHandCursor);

    // Names no translatable word: the product and its version.
    m_caption = new QLabel(QStringLiteral("Quorvantel Studio  \u00b7  %1").arg(QCoreApplication::applicationVersion()));
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setStyleSheet(
        QStringLiteral("QLabel { color: rgba(190,190,190,0.6); font-size: 11px; background: transparent; }"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(8);
    // As wide as the two buttons on the right, so that the caption sits in the middle.
    row->addSpacing(m_hardwareButton->sizeHint().width() + 46 + row->spacing());
    // Equal stretches centre the caption because both sides are equally wide: with a hardware
    // button of 90, the left space is 90 + 46 + 8 = 144, the same as the buttons and their gap.
    row->addStretch();
    row->addWidget(m_caption);
    row->addStretch();
    row->addWidget(m_hardwareButton);
    row->addWidget(m_settingsButton);

    connect(m_hardwareButton, &QPushButton::clicked, this, [this] { m_hardwarePanel->toggle(m_hardwareButton); });
    connect(m_settingsButton, &QPushButton::clicked, this, &BottomBar::settingsClicked);
}
