#pragma once

#include "page/PageCard.h"

class ClickFrame;
class GlowOverlay;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class SegBar;

// The "Progress" card: state badge and Reset, estimate and count, the bars, the current scene,
// the per-PC box, the Done, Failed and Left boxes, the statistics, the latest scenes, the hints
// and the run buttons, with the glow that marks a generating profile. It only shows; the
// progress display fills it and the run controller acts on its buttons.
class ProgressCard : public PageCard
{
    Q_OBJECT

public:
    struct Widgets
    {
        QLabel *stateBadge = nullptr;
        QPushButton *resetButton = nullptr;
        QLabel *etaCaption = nullptr;
        QLabel *etaLabel = nullptr;
        QLabel *etaNote = nullptr; // hidden while empty
        QLabel *countLabel = nullptr;
        QLabel *countCaption = nullptr;
        SegBar *overallBar = nullptr;
        QLabel *overallLabel = nullptr;
        QFrame *nowBox = nullptr;
        QLabel *nowLabel = nullptr;
        SegBar *sceneBar = nullptr;
        QLabel *sceneTimeLabel = nullptr;
        QFrame *pcBox = nullptr; // hidden; shown while a run has more than one PC
        QScrollArea *pcScroll = nullptr;
        QWidget *pcRowsHost = nullptr;
        QVBoxLayout *pcRowsLayout = nullptr;
        ClickFrame *doneBox = nullptr;
        ClickFrame *failedBox = nullptr;
        ClickFrame *leftBox = nullptr;
        QLabel *doneValue = nullptr;
        QLabel *failedValue = nullptr;
        QLabel *leftValue = nullptr;
        QLabel *failedCaption = nullptr;
        QLabel *runTimeValue = nullptr;
        QLabel *finishValue = nullptr;
        QLabel *imagesValue = nullptr;
        QLabel *videosValue = nullptr;
        QLabel *recentTitle = nullptr;
        QVBoxLayout *recentLayout = nullptr;
        QLabel *runHint = nullptr;
        QLabel *diskNote = nullptr;
        QLabel *scheduleNote = nullptr; // hidden
        QPushButton *startButton = nullptr;
        QPushButton *pauseButton = nullptr;
        QPushButton *continueButton = nullptr;
        QPushButton *stopButton = nullptr;
        QPushButton *scheduleButton = nullptr;
        GlowOverlay *glow = nullptr;
        QTimer *tickTimer = nullptr; // 1000 ms, repeating, stopped: the refresh while a run goes
    };

    explicit ProgressCard(QWidget *parent = nullptr);

    const Widgets &widgets() const { return m_w; }
    QString etaText() const;

    // The glow takes its width and density from the settings each time, and is on exactly while
    // the profile generates and the glow is switched on.
    void refreshGlow(bool generating);

private:
    QWidget *buildBody();
    void addStatBox(QHBoxLayout *row, const QString &text, ClickFrame **box, QLabel **value, QLabel **caption);
    void addStatPair(QGridLayout *grid, int row, int column, const QString &text, QLabel **value);
    static QLabel *mutedLabel(const QString &text, QWidget *parent);

    Widgets m_w;
};
