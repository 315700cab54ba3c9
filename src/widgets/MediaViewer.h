/*
 * Declares a dialog, built on PopupDialog, that holds a list of paths, the position of the current
 * one, and the widgets and Qt Multimedia objects used to show it. The read accessors hand out this
 * state directly and change nothing. Each widget and media pointer starts as null, as does the
 * image.
 */
#pragma once

#include "widgets/PopupDialog.h"

#include <QImage>
#include <QStringList>

// The members below are only pointers to these classes, so forward declarations are enough and
// files that include this header need not pull in Qt Multimedia.
class QAudioOutput;
class QComboBox;
class QLabel;
class QMediaPlayer;
class QPushButton;
class QSlider;
class QStackedWidget;
class QVideoSink;

// The built-in viewer of result files: one picture or video of a list at a time.
class MediaViewer : public PopupDialog
{
    Q_OBJECT

public:
    // Item data of the end-action choice.
    enum EndAction { PlayOnce = 0, Repeat = 1, PlayOnToNext = 2 };

    MediaViewer(const QStringList &paths, int index, QWidget *parent);
    ~MediaViewer() override;

    static bool canPlayVideo();
    static bool isVideo(const QString &path);

    void showIndex(int i);
    void fitImage();
    void toggleFullScreen();

    // Read access for callers and tests.
    int currentIndex() const { return index; }
    // Returns a reference into the viewer, so it must not be kept beyond the viewer's life.
    const QStringList &pathList() const { return paths; }
    // QImage shares its pixels implicitly, so returning it by value copies no pixel data until one
    // side writes to it.
    QImage currentImage() const { return image; }
    // May be null, as the member starts out that way; callers have to check.
    QMediaPlayer *mediaPlayer() const { return player; }

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyEndAction();
    void playOnToNext();
    void refitLater();

    static constexpr int kWidth = 1100;
    static constexpr int kHeight = 760;
    static constexpr int kRefitDelayMs = 60;

    QStringList paths;
    int index = 0;
    QLabel *nameLabel = nullptr;
    QLabel *counterLabel = nullptr;
    QStackedWidget *stack = nullptr;
    QLabel *view = nullptr;
    QImage image;
    QPushButton *prevButton = nullptr;
    QPushButton *nextButton = nullptr;
    QWidget *bottomBar = nullptr;
    QPushButton *fullScreenButton = nullptr;
    QComboBox *endActionCombo = nullptr;
    QMediaPlayer *player = nullptr;
    QAudioOutput *audio = nullptr;
    QVideoSink *sink = nullptr;
    QPushButton *playButton = nullptr;
    QSlider *seekSlider = nullptr;
};
