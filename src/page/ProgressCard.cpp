/*
 * Builds the progress card once, in the constructor, and keeps the widgets in m_w, through which
 * the page and its display fill the labels, lists and bars and connect the buttons. The card
 * decides nothing about a run: it starts with placeholders such as "-" and "0 / 0", and some boxes
 * stay hidden until they are needed. Afterwards its own code only hands out the estimate text and
 * drives the glow. The texts are translated in the context of ProfilePage, so a new text here
 * belongs there too.
 */
#include "page/ProgressCard.h"

#include "common/Timing.h"
#include "model/AppSettings.h"
#include "page/ProfilePage.h"
#include "widgets/ClickFrame.h"
#include "widgets/GlowOverlay.h"
#include "widgets/SegBar.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

ProgressCard::ProgressCard(QWidget *parent)
    : PageCard(ProfilePage::tr("Progress"), parent)
{
    setContent(buildBody());
    titleLabel()->setStyleSheet(QStringLiteral("font-size:26px; font-weight:bold;"));
    cardLayout()->setSpacing(22);
    // Made after the body, because a later child is stacked above its earlier siblings.
    m_w.glow = new GlowOverlay(this);

    // Only made here, not started. The page connects its timeout to the progress update.
    m_w.tickTimer = new QTimer(this);
    m_w.tickTimer->setInterval(Timing::ms(Intervals::kPageProgressMs));
}

// The object name is what a style sheet selects by, so many labels share it and it cannot be used
// to find a single one. The parent may be null if a layout adopts the label later.
QLabel *ProgressCard::mutedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("muted"));
    return label;
}

// Returns the body for setContent. Widgets appear from top to bottom in the order in which they
// are added to v, so moving a block here moves it on the card.
QWidget *ProgressCard::buildBody()
{
    auto *body = new QWidget(this);
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);

    auto *top = new QHBoxLayout;
    // Names the PCs a run waits for.
    m_w.stateBadge = new QLabel(body);
    // Plain text, so a PC name with angle brackets is shown as written and not read as markup.
    m_w.stateBadge->setTextFormat(Qt::PlainText);
    top->addWidget(m_w.stateBadge);
    top->addStretch();
    m_w.resetButton = new QPushButton(ProfilePage::tr("Reset"), body);
    m_w.resetButton->setObjectName(QStringLiteral("quiet"));
    m_w.resetButton->setToolTip(ProfilePage::tr("Forget what is done: the next Start makes every scene again"));
    top->addWidget(m_w.resetButton);
    v->addLayout(top);

    auto *numbers = new QHBoxLayout;
    auto *eta = new QVBoxLayout;
    eta->setSpacing(0);
    m_w.etaCaption = mutedLabel(ProfilePage::tr("Estimated finish"), body);
    // etaText returns the text of this label, so its readers get "-" until an estimate is set.
    m_w.etaLabel = new QLabel(QStringLiteral("-"), body);
    m_w.etaNote = mutedLabel(QString(), body);
    // A hidden widget takes no room in the layout, so the caption and the estimate sit together
    // until there is a note.
    m_w.etaNote->hide();
    eta->addWidget(m_w.etaCaption);
    eta->addWidget(m_w.etaLabel);
    eta->addWidget(m_w.etaNote);
    numbers->addLayout(eta);
    numbers->addStretch();
    auto *count = new QVBoxLayout;
    count->setSpacing(0);
    // Pushes the count down, so that it lines up with the bottom of the estimate beside it.
    count->addStretch();
    m_w.countLabel = new QLabel(QStringLiteral("0 / 0"), body);
    m_w.countLabel->setAlignment(Qt::AlignRight);
    m_w.countCaption = mutedLabel(ProfilePage::tr("scenes finished"), body);
    m_w.countCaption->setAlignment(Qt::AlignRight);
    count->addWidget(m_w.countLabel);
    count->addWidget(m_w.countCaption);
    numbers->addLayout(count);
    for (QLabel *big : {m_w.etaLabel, m_w.countLabel})
        big->setStyleSheet(QStringLiteral("font-size:34px; font-weight:bold;"));
    // Long texts wrap rather than widen the card beside an open media card.
    for (QLabel *wraps : {m_w.etaLabel, m_w.etaCaption, m_w.countCaption})
        wraps->setWordWrap(true);
    // Sets the size only. The colour still comes from the style for muted labels.
    for (QLabel *caption : {m_w.etaCaption, m_w.countCaption})
        caption->setStyleSheet(QStringLiteral("font-size:14px;"));
    v->addLayout(numbers);

    m_w.overallBar = new SegBar(12, body);
    v->addWidget(m_w.overallBar);
    m_w.overallLabel = mutedLabel(QString(), body);
    m_w.overallLabel->setWordWrap(true);
    v->addWidget(m_w.overallLabel);

    m_w.nowBox = new QFrame(body);
    m_w.nowBox->setObjectName(QStringLiteral("statBox"));
    auto *now = new QHBoxLayout(m_w.nowBox);
    now->setContentsMargins(12, 8, 12, 8);
    now->setSpacing(12);
    auto *nowInner = new QVBoxLayout;
    nowInner->setSpacing(7);
    // Scene names come from the user or an imported file.
    m_w.nowLabel = new QLabel(m_w.nowBox);
    m_w.nowLabel->setTextFormat(Qt::PlainText);
    m_w.nowLabel->setWordWrap(true);
    m_w.nowLabel->setStyleSheet(QStringLiteral("font-size:16px;"));
    m_w.sceneBar = new SegBar(8, m_w.nowBox);
    nowInner->addWidget(m_w.nowLabel);
    nowInner->addWidget(m_w.sceneBar);
    // The name and the bar take all spare width, while the time beside them keeps just the width
    // of its text.
    now->addLayout(nowInner, 1);
    m_w.sceneTimeLabel = new QLabel(QStringLiteral("-"), m_w.nowBox);
    m_w.sceneTimeLabel->setStyleSheet(QStringLiteral("font-size:18px; font-weight:bold;"));
    now->addWidget(m_w.sceneTimeLabel);
    v->addWidget(m_w.nowBox);

    m_w.pcBox = new QFrame(body);
    m_w.pcBox->setObjectName(QStringLiteral("statBox"));
    // Hidden until there are rows to show. The scroll area inside lets a long list of PCs scroll
    // rather than stretch the card.
    m_w.pcBox->hide();
    auto *pcLayout = new QVBoxLayout(m_w.pcBox);
    pcLayout->setContentsMargins(14, 6, 14, 10);
    m_w.pcScroll = new QScrollArea(m_w.pcBox);
    m_w.pcScroll->setFrameShape(QFrame::NoFrame);
    m_w.pcScroll->setWidgetResizable(true);
    // With no horizontal bar and a resizable widget, the rows get the width of the view and have
    // to fit into it.
    m_w.pcScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_w.pcScroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Made without a parent: setWidget below hands it to the scroll area, which then owns it. Its
    // layout is the place for the rows.
    m_w.pcRowsHost = new QWidget;
    m_w.pcRowsLayout = new QVBoxLayout(m_w.pcRowsHost);
    m_w.pcRowsLayout->setContentsMargins(0, 4, 0, 0);
    m_w.pcRowsLayout->setSpacing(6);
    m_w.pcScroll->setWidget(m_w.pcRowsHost);
    pcLayout->addWidget(m_w.pcScroll);
    v->addWidget(m_w.pcBox);

    auto *counts = new QHBoxLayout;
    counts->setSpacing(10);
    // Only the caption of the failed box is kept, so it is the only one of the three whose wording
    // can be changed later.
    addStatBox(counts, ProfilePage::tr("Done"), &m_w.doneBox, &m_w.doneValue, nullptr);
    addStatBox(counts, ProfilePage::tr("Failed"), &m_w.failedBox, &m_w.failedValue, &m_w.failedCaption);
    addStatBox(counts, ProfilePage::tr("Left"), &m_w.leftBox, &m_w.leftValue, nullptr);
    v->addLayout(counts);

    auto *divider = new QFrame(body);
    divider->setObjectName(QStringLiteral("divider"));
    divider->setFixedHeight(1);
    v->addWidget(divider);

    // Four columns hold two pairs side by side. The odd ones carry the values and take the spare
    // width, which leaves the captions next to the left edge of their pair.
    auto *stats = new QGridLayout;
    stats->setHorizontalSpacing(24);
    stats->setVerticalSpacing(8);
    stats->setColumnStretch(1, 1);
    stats->setColumnStretch(3, 1);
    addStatPair(stats, 0, 0, ProfilePage::tr("Time running"), &m_w.runTimeValue);
    addStatPair(stats, 0, 1, ProfilePage::tr("Finishes around"), &m_w.finishValue);
    addStatPair(stats, 1, 0, ProfilePage::tr("Images made"), &m_w.imagesValue);
    addStatPair(stats, 1, 1, ProfilePage::tr("Videos made"), &m_w.videosValue);
    v->addLayout(stats);

    m_w.recentTitle = mutedLabel(ProfilePage::tr("Latest scenes (click to open)"), body);
    m_w.recentTitle->setStyleSheet(QStringLiteral("font-size:14px;"));
    m_w.recentTitle->setWordWrap(true);
    v->addWidget(m_w.recentTitle);
    // Stays empty here. The rows are put in when the display rebuilds the latest scenes.
    m_w.recentLayout = new QVBoxLayout;
    m_w.recentLayout->setSpacing(4);
    v->addLayout(m_w.recentLayout);

    m_w.runHint = mutedLabel(QString(), body);
    m_w.runHint->setWordWrap(true);
    v->addWidget(m_w.runHint);
    m_w.diskNote = mutedLabel(QString(), body);
    m_w.diskNote->setWordWrap(true);
    v->addWidget(m_w.diskNote);
    m_w.scheduleNote = new QLabel(body);
    m_w.scheduleNote->setWordWrap(true);
    m_w.scheduleNote->setStyleSheet(QStringLiteral("color:#c48600;"));
    // Starts hidden and takes no space until a schedule has something to say.
    m_w.scheduleNote->hide();
    v->addWidget(m_w.scheduleNote);
    // On a tall card the spare height collects here, which keeps the buttons at the bottom and the
    // rest together at the top.
    v->addStretch(1);

    auto *buttons = new QHBoxLayout;
    m_w.startButton = new QPushButton(ProfilePage::tr("Start"), body);
    m_w.startButton->setObjectName(QStringLiteral("primary"));
    m_w.pauseButton = new QPushButton(ProfilePage::tr("Pause"), body);
    m_w.continueButton = new QPushButton(ProfilePage::tr("Continue"), body);
    m_w.continueButton->setToolTip(
        ProfilePage::tr("Goes on after a pause or a stop. The scenes that are not done are made."));
    m_w.stopButton = new QPushButton(ProfilePage::tr("Stop"), body);
    m_w.stopButton->setObjectName(QStringLiteral("danger"));
    for (QPushButton *b : {m_w.startButton, m_w.pauseButton, m_w.continueButton, m_w.stopButton}) {
        b->setMinimumHeight(36);
        // Four in a row share a narrow column beside an open media card: little side padding,
        // so that no caption is cut.
        b->setStyleSheet(QStringLiteral("padding-left:4px; padding-right:4px;"));
        // Equal stretch shares the row evenly among the buttons that are shown. If one is hidden,
        // the others take over its width: four get a quarter each, two get half each.
        buttons->addWidget(b, 1);
    }
    v->addLayout(buttons);

    m_w.scheduleButton = new QPushButton(ProfilePage::tr("Schedule"), body);
    m_w.scheduleButton->setToolTip(ProfilePage::tr("Start this run later, at a time you choose."));
    m_w.scheduleButton->setMinimumHeight(32);
    v->addWidget(m_w.scheduleButton);
    return body;
}

// Makes one clickable box with a number above its caption. The box and value pointers are written
// without a check and must not be null; only caption may be. The frame gets its parent when the
// row joins the layout of the body, so the row must be added to that layout afterwards.
void ProgressCard::addStatBox(QHBoxLayout *row, const QString &text, ClickFrame **box, QLabel **value, QLabel **caption)
{
    auto *frame = new ClickFrame;
    frame->setObjectName(QStringLiteral("statBox"));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 6, 10, 6);
    layout->setSpacing(0);
    auto *number = new QLabel(QStringLiteral("0"), frame);
    layout->addWidget(number);
    QLabel *label = mutedLabel(text, frame);
    label->setStyleSheet(QStringLiteral("font-size:14px;"));
    layout->addWidget(label);
    *box = frame;
    *value = number;
    if (caption)
        *caption = label;
    row->addWidget(frame, 1);
}

// Each pair takes two grid columns, the caption at 2 * column and the value right after it. Pair
// column 1, for example, puts its caption in grid column 2 and its value in 3. The labels have no
// parent until the grid joins the body.
void ProgressCard::addStatPair(QGridLayout *grid, int row, int column, const QString &text, QLabel **value)
{
    QLabel *caption = mutedLabel(text, nullptr);
    caption->setStyleSheet(QStringLiteral("font-size:14px;"));
    caption->setWordWrap(true);
    grid->addWidget(caption, row, 2 * column);
    auto *number = new QLabel(QStringLiteral("-"));
    number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    number->setStyleSheet(QStringLiteral("font-size:15px; font-weight:bold;"));
    grid->addWidget(number, row, 2 * column + 1);
    *value = number;
}

// The text as shown, translated and meant for display, not a number to calculate with.
QString ProgressCard::etaText() const
{
    return m_w.etaLabel ? m_w.etaLabel->text() : QString();
}

// Called again and again by the page's glow timer. The settings are read on each call, so a change
// takes effect without any signal.
void ProgressCard::refreshGlow(bool generating)
{
    const AppSettings &settings = AppSettings::instance();
    // Set even while the glow is off, so that it already has the right look when it is switched
    // on.
    m_w.glow->setWidthSetting(settings.glowWidth());
    m_w.glow->setDensitySetting(settings.glowDensity());
    const bool on = generating && settings.glowEnabled();
    m_w.glow->setActive(on);
    // The colour matters only while the glow shows, so an inactive one skips this work.
    if (on)
        m_w.glow->refreshColor();
}
