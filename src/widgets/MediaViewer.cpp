/*
 * Shows a list of pictures and videos one at a time in a dialog. The buttons, the arrow keys and
 * the play-on action all go through showIndex(), which stops the player, updates the labels and
 * then either starts a video or decodes a picture. Video frames and pictures both end up in the
 * same image member, and fitImage() scales that into one label. This is why a resize or a switch
 * to full screen only needs another fit.
 */
#include "widgets/MediaViewer.h"

#include "common/MediaSuffixes.h"

#include <QAudioOutput>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

#include <limits>

namespace {

const QString kPlay = QStringLiteral("\u25B6");
const QString kPause = QStringLiteral("\u23F8");

} // namespace

MediaViewer::MediaViewer(const QStringList &pathList, int startIndex, QWidget *parent)
    : PopupDialog(QString(), parent)
    , paths(pathList)
{
    resize(kWidth, kHeight);

    stack = new QStackedWidget;
    view = new QLabel;
    view->setAlignment(Qt::AlignCenter);
    view->setMinimumSize(200, 200);
    // File names and read errors only; never markup.
    view->setTextFormat(Qt::PlainText);
    stack->addWidget(view);
    body->addWidget(stack, 1);

    player = new QMediaPlayer(this);
    audio = new QAudioOutput(this);
    sink = new QVideoSink(this);
    player->setAudioOutput(audio);
    player->setVideoSink(sink);

    auto *controls = new QHBoxLayout;
    playButton = new QPushButton(kPlay);
    playButton->setFixedWidth(44);
    controls->addWidget(playButton);
    seekSlider = new QSlider(Qt::Horizontal);
    controls->addWidget(seekSlider, 1);
    endActionCombo = new QComboBox;
    endActionCombo->addItem(tr("Repeat"), int(Repeat));
    endActionCombo->addItem(tr("Play once"), int(PlayOnce));
    endActionCombo->addItem(tr("Play on to the next video"), int(PlayOnToNext));
    endActionCombo->setToolTip(tr("What happens when the video ends"));
    controls->addWidget(endActionCombo);
    body->addLayout(controls);
    // Called by hand because the combo box is not connected yet; it sets the player to endless
    // looping, the first choice.
    applyEndAction();

    bottomBar = new QWidget;
    auto *bar = new QHBoxLayout(bottomBar);
    bar->setContentsMargins(0, 0, 0, 0);
    prevButton = new QPushButton(QStringLiteral("\u25C0  ") + tr("Previous"));
    nextButton = new QPushButton(tr("Next") + QStringLiteral("  \u25B6"));
    bar->addWidget(prevButton);
    bar->addWidget(nextButton);
    bar->addSpacing(10);
    nameLabel = new QLabel;
    nameLabel->setObjectName(QStringLiteral("muted"));
    nameLabel->setTextFormat(Qt::PlainText);
    bar->addWidget(nameLabel, 1);
    counterLabel = new QLabel;
    counterLabel->setObjectName(QStringLiteral("muted"));
    bar->addWidget(counterLabel);
    fullScreenButton = new QPushButton(tr("Full screen"));
    fullScreenButton->setToolTip(tr("Or double-click the picture. Double-click or Esc to leave."));
    bar->addWidget(fullScreenButton);
    auto *openButton = new QPushButton(tr("Open in default app"));
    bar->addWidget(openButton);
    body->addWidget(bottomBar);

    // Enter must not step or open anything.
    const QList<QPushButton *> buttons = findChildren<QPushButton *>();
    for (QPushButton *b : buttons) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    connect(sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        // A late frame of the previous video must not cover the picture now shown.
        if (!frame.isValid() || index >= paths.size() || !isVideo(paths.at(index)))
            return;
        image = frame.toImage();
        fitImage();
    });
    connect(endActionCombo, &QComboBox::currentIndexChanged, this, &MediaViewer::applyEndAction);
    connect(player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        // Handles only the play-on choice. The other two are settled by the loop count that
        // applyEndAction() sets.
        if (status == QMediaPlayer::EndOfMedia && endActionCombo->currentData().toInt() == PlayOnToNext)
            playOnToNext();
    });
    connect(playButton, &QPushButton::clicked, this, [this] {
        if (player->playbackState() == QMediaPlayer::PlayingState)
            player->pause();
        else
            player->play();
    });
    connect(player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        playButton->setText(state == QMediaPlayer::PlayingState ? kPause : kPlay);
    });
    connect(player, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
        // The slider counts milliseconds in an int while the player uses 64 bits. The clamp takes
        // effect only beyond about 24.8 days.
        seekSlider->setRange(0, int(qBound(qint64(0), duration, qint64(std::numeric_limits<int>::max()))));
    });
    connect(player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        // While the user drags, playback must not pull the handle back. Setting the value here
        // does not seek either, since only sliderMoved is connected to the player.
        if (!seekSlider->isSliderDown())
            seekSlider->setValue(int(qBound(qint64(0), position, qint64(std::numeric_limits<int>::max()))));
    });
    connect(seekSlider, &QSlider::sliderMoved, this, [this](int value) { player->setPosition(value); });
    connect(fullScreenButton, &QPushButton::clicked, this, &MediaViewer::toggleFullScreen);
    connect(prevButton, &QPushButton::clicked, this, [this] { showIndex(index - 1); });
    connect(nextButton, &QPushButton::clicked, this, [this] { showIndex(index + 1); });
    connect(openButton, &QPushButton::clicked, this, [this] {
        if (index >= 0 && index < paths.size())
            QDesktopServices::openUrl(QUrl::fromLocalFile(paths.at(index)));
    });

    // Comes last, because it uses the widgets and the player set up above and may start playback
    // at once.
    showIndex(startIndex);
}

MediaViewer::~MediaViewer()
{
    // Stop before the sink and output go, so no frame arrives half-way through destruction.
    player->stop();
}

bool MediaViewer::canPlayVideo()
{
    return true;
}

bool MediaViewer::isVideo(const QString &path)
{
    return MediaSuffixes::isVideo(path);
}

// The play-on choice also needs a single run, since an endlessly looping video would not report
// its end.
void MediaViewer::applyEndAction()
{
    player->setLoops(endActionCombo->currentData().toInt() == Repeat ? QMediaPlayer::Infinite : QMediaPlayer::Once);
}

// Accepts any index and clamps it, so callers may pass index - 1 or index + 1 unchecked. At either
// end this shows the same file again, and a video starts over.
void MediaViewer::showIndex(int i)
{
    if (paths.isEmpty())
        return;
    index = qBound(0, i, int(paths.size()) - 1);
    const QString path = paths.at(index);
    nameLabel->setText(QFileInfo(path).fileName());
    counterLabel->setText(tr("%1 of %2").arg(index + 1).arg(paths.size()));
    prevButton->setEnabled(index > 0);
    nextButton->setEnabled(index < paths.size() - 1);
    player->stop();

    const bool video = isVideo(path);
    seekSlider->setVisible(video);
    endActionCombo->setVisible(video);
    playButton->setVisible(video);
    stack->setCurrentWidget(view);

    if (video) {
        // Drop the last picture too, or a refit would bring it back over a video that never plays.
        image = QImage();
        view->clear();
        player->setSource(QUrl::fromLocalFile(path));
        player->play();
        return;
    }
    // Unloads the previous video, which a stop alone would leave loaded.
    player->setSource(QUrl());
    QImageReader reader(path);
    reader.setAutoTransform(true);
    image = reader.read();
    view->clear();
    if (image.isNull())
        view->setText(tr("This file cannot be shown."));
    // Does nothing for a null image, so the message set above stays visible.
    fitImage();
}

// Scales from the full-size image each time, so repeated resizing does not add up losses. A label
// of 808 x 608 gives a box of 800 x 600, and a 1600 x 900 picture becomes 800 x 450. Smaller
// pictures are enlarged to fit.
void MediaViewer::fitImage()
{
    if (image.isNull())
        return;
    // At least one pixel each way, so the box never becomes empty.
    const QSize box(qMax(1, view->width() - 8), qMax(1, view->height() - 8));
    view->setPixmap(QPixmap::fromImage(image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void MediaViewer::refitLater()
{
    // The window system may apply a full-screen change only after the call has returned, so the
    // fit is repeated a little later.
    QTimer::singleShot(kRefitDelayMs, this, &MediaViewer::fitImage);
}

void MediaViewer::toggleFullScreen()
{
    if (isFullScreen()) {
        showNormal();
        // Returns to the standard size, not to the size the window had before full screen.
        resize(kWidth, kHeight);
        bottomBar->show();
    } else {
        bottomBar->hide();
        showFullScreen();
    }
    refitLater();
}

// Looks only forward and passes over pictures: from the first of a.mp4, b.png, c.mp4 it goes to
// index 2. With no later video it does nothing, so the finished one stays up.
void MediaViewer::playOnToNext()
{
    for (int i = index + 1; i < paths.size(); ++i) {
        if (isVideo(paths.at(i))) {
            // After the player's signal has returned.
            QTimer::singleShot(0, this, [this, i] { showIndex(i); });
            return;
        }
    }
}

void MediaViewer::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    // In full screen Esc only leaves that mode. Otherwise the key goes on to the base class.
    case Qt::Key_Escape:
        if (isFullScreen()) {
            toggleFullScreen();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Left:
        showIndex(index - 1);
        event->accept();
        return;
    case Qt::Key_Right:
        showIndex(index + 1);
        event->accept();
        return;
    default:
        break;
    }
    PopupDialog::keyPressEvent(event);
}

void MediaViewer::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        toggleFullScreen();
        event->accept();
        return;
    }
    PopupDialog::mouseDoubleClickEvent(event);
}

void MediaViewer::resizeEvent(QResizeEvent *event)
{
    PopupDialog::resizeEvent(event);
    fitImage();
}
