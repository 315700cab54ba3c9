/*
 * Lays out the window's header as a grid of logo, status strip and tools, and passes button clicks
 * on to whoever listens. It decides nothing about themes, updates or the connection: the show
 * methods are told what to display. The theme and full screen buttons are created without a
 * caption, so showThemeFor() and showFullScreen() have to be called before they read properly.
 * Texts go through MainWindow::tr() and so belong to that class's translations.
 */
#include "app/HeaderBar.h"

#include "app/MainWindow.h"
#include "app/StatusStrip.h"
#include "widgets/LogoWidget.h"
#include "widgets/RefreshButton.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace {
// The object name is there for the style sheet to draw the line; the frame itself sets only its
// size.
QFrame *separator()
{
    auto *line = new QFrame;
    line->setObjectName(QStringLiteral("toolSep"));
    line->setFixedSize(1, 20);
    return line;
}

// Qt does not evaluate property selectors of a style sheet again when a property changes. Taking
// the style off and putting it on again makes the new value count.
void restyle(QWidget *w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
}

// At least 170 px, and never narrower than its caption: an explicit minimum would otherwise let
// the layout cut "Disconnect ComfyUI" short.
void fitConnectButton(QPushButton *button)
{
    // Worked out afresh for the caption now shown, so the minimum also falls back after a long
    // one: with a floor of 170, a hint of 210 gives 210 and a hint of 150 gives 170.
    button->setMinimumWidth(0);
    button->setMinimumWidth(qMax(HeaderBar::kConnectMinWidth, button->sizeHint().width()));
}
} // namespace

HeaderBar::HeaderBar(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("header"));
    setFixedHeight(kHeight);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(24, 20, 24, 2);
    grid->setHorizontalSpacing(0);
    // The logo column keeps at least 222 px and the middle column, the only one with a stretch,
    // takes the spare width.
    grid->setColumnMinimumWidth(0, 222);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 0);

    m_logo = new LogoWidget(30, this);
    m_logo->setShowTagline(false);
    grid->addWidget(m_logo, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);

    m_strip = new StatusStrip(this);
    grid->addWidget(m_strip, 0, 1, Qt::AlignVCenter);

    grid->addWidget(buildTools(), 0, 2, Qt::AlignRight | Qt::AlignVCenter);
}

// Builds the right-hand group and connects its buttons. The returned widget has no parent yet;
// adding it to the grid gives it one.
QWidget *HeaderBar::buildTools()
{
    auto *right = new QWidget;
    auto *row = new QHBoxLayout(right);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    auto *updateBox = new QHBoxLayout;
    updateBox->setContentsMargins(0, 0, 0, 0);
    updateBox->setSpacing(8);
    m_updateButton = new QPushButton(MainWindow::tr("Update available"));
    m_updateButton->setObjectName(QStringLiteral("primary"));
    m_updateButton->setCursor(Qt::PointingHandCursor);
    // Hidden until showUpdate() has a caption for it.
    m_updateButton->hide();
    updateBox->addWidget(m_updateButton);
    row->addLayout(updateBox);
    row->addSpacing(8);

    m_hintLabel = new QLabel;
    m_hintLabel->setObjectName(QStringLiteral("hint"));
    m_hintLabel->setTextFormat(Qt::PlainText);
    m_hintLabel->hide();
    row->addWidget(m_hintLabel);

    auto *tools = new QFrame;
    tools->setObjectName(QStringLiteral("toolGroup"));
    auto *toolRow = new QHBoxLayout(tools);
    toolRow->setContentsMargins(3, 3, 3, 3);
    toolRow->setSpacing(2);
    m_themeButton = new QPushButton;
    m_themeButton->setCursor(Qt::PointingHandCursor);
    m_themeButton->setToolTip(MainWindow::tr("Switch between dark and light mode"));
    m_fullScreenButton = new QPushButton;
    m_fullScreenButton->setCursor(Qt::PointingHandCursor);
    m_refreshButton = new RefreshButton;
    toolRow->addWidget(m_themeButton);
    toolRow->addWidget(separator());
    toolRow->addWidget(m_fullScreenButton);
    toolRow->addWidget(separator());
    toolRow->addWidget(m_refreshButton);
    row->addWidget(tools);
    row->addSpacing(10);

    m_addPcButton = new QPushButton(QStringLiteral("+"));
    m_addPcButton->setObjectName(QStringLiteral("small"));
    m_addPcButton->setFixedWidth(34);
    m_addPcButton->setCursor(Qt::PointingHandCursor);
    m_addPcButton->setToolTip(MainWindow::tr("Add another ComfyUI (another PC) to run profiles on"));
    row->addWidget(m_addPcButton);

    m_connectButton = new QPushButton(MainWindow::tr("Connect to ComfyUI"));
    m_connectButton->setObjectName(QStringLiteral("connectBtn"));
    // The starting state; showConnect() replaces it and restyles the button.
    m_connectButton->setProperty("state", QStringLiteral("idle"));
    fitConnectButton(m_connectButton);
    m_connectButton->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_connectButton);

    connect(m_updateButton, &QPushButton::clicked, this, &HeaderBar::updateClicked);
    connect(m_themeButton, &QPushButton::clicked, this, &HeaderBar::themeClicked);
    connect(m_fullScreenButton, &QPushButton::clicked, this, &HeaderBar::fullScreenClicked);
    connect(m_refreshButton, &QPushButton::clicked, this, &HeaderBar::refreshClicked);
    connect(m_addPcButton, &QPushButton::clicked, this, &HeaderBar::addPcClicked);
    connect(m_connectButton, &QPushButton::clicked, this, &HeaderBar::connectClicked);
    return right;
}

void HeaderBar::paintEvent(QPaintEvent *)
{
    // The header shows the window's backdrop through; the style sheet gives it nothing to draw.
}

// The caption names the mode a click leads to, not the current one: in light mode the button reads
// "Dark mode".
void HeaderBar::showThemeFor(ThemeMode current)
{
    m_themeButton->setText(current == ThemeMode::Light ? MainWindow::tr("Dark mode") : MainWindow::tr("Light mode"));
}

// Like the theme button, this one names what a click will do.
void HeaderBar::showFullScreen(bool on)
{
    m_fullScreenButton->setText(on ? MainWindow::tr("Exit full screen") : MainWindow::tr("Full screen"));
}

// The order matters: the new state has to be set before restyling, and the width is fitted last
// because the style can change the font and padding the size hint is based on.
void HeaderBar::showConnect(const QString &caption, const QString &state)
{
    m_connectButton->setText(caption);
    m_connectButton->setProperty("state", state);
    restyle(m_connectButton);
    fitConnectButton(m_connectButton);
}

// Changes the words only. The state and with it the look stay, so no restyling is needed, but the
// width still has to follow the text.
void HeaderBar::showConnectCaption(const QString &caption)
{
    m_connectButton->setText(caption);
    fitConnectButton(m_connectButton);
}

// An empty text hides the label, so the same call also takes a hint away.
void HeaderBar::showHint(const QString &text)
{
    m_hintLabel->setText(text);
    m_hintLabel->setVisible(!text.isEmpty());
}

// Shows the button whatever the caption, an empty one included.
void HeaderBar::showUpdate(const QString &caption)
{
    m_updateButton->setText(caption);
    m_updateButton->show();
}
