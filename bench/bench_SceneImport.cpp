// Importing into the scene editor: a CSV of 100,000 prompts read into a prompt box of the scene
// manager, and 2,000 pictures added to the image panel, on the project page and in the scene
// manager. Figures: the time until the result is painted, and the longest stretch the GUI thread
// goes without running its event loop (target: no stall over 50 ms).
#include "model/ProfileStore.h"
#include "model/SceneTools.h"
#include "scenes/ImageListWidget.h"
#include "scenes/ImagePanel.h"
#include "scenes/PromptBox.h"
#include "scenes/PromptPanel.h"
#include "scenes/SceneCardList.h"
#include "scenes/SceneFileDialogs.h"
#include "scenes/ScenePanel.h"
#include "support/ModalAnswerer.h"
#include "support/StallMeter.h"
#include "support/TestEnvironment.h"
#include "widgets/Theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kPromptLines = 100000;
constexpr int kPictures = 2000;
// The limit itself still passes: 50 ms is within, 51 ms is over.
constexpr qint64 kStallLimitMs = 50;
// Applies to each wait on its own, not to the whole run, so a step that hangs ends as a failed
// figure.
constexpr qint64 kDeadlineMs = 120000;

// Builds by hand a workflow of one stage with a positive prompt, a negative prompt and a picture
// input, so the panels have both prompts and images to fill without any workflow being read from
// disk.
WorkflowInfo workflow()
{
    WorkflowInfo info;
    info.ok = true;
    WorkflowStage stage;
    stage.positive.append(WorkflowTarget{QStringLiteral("6"), QStringLiteral("text"), QStringLiteral("CLIPTextEncode")});
    stage.negative.append(WorkflowTarget{QStringLiteral("7"), QStringLiteral("text"), QStringLiteral("CLIPTextEncode")});
    stage.images.append(WorkflowTarget{QStringLiteral("12"), QStringLiteral("image"), QStringLiteral("LoadImage")});
    info.stages.append(stage);
    return info;
}

// Notes the first paint of a widget after arm().
class PaintProbe : public QObject
{
public:
    explicit PaintProbe(QWidget *target) { target->installEventFilter(this); }
    // Forgets an earlier paint and starts waiting for the first one at which ready holds. The
    // clock is kept as a pointer, so it must stay alive while paints can still arrive.
    void arm(const QElapsedTimer *clock, std::function<bool()> ready)
    {
        m_clock = clock;
        m_ready = std::move(ready);
        m_at = -1;
    }
    qint64 at() const { return m_at; }

protected:
    // A filter sees the event before the widget does, so the time noted is the start of the paint.
    // Paints that come before the result is there are passed over, and returning false lets the
    // widget draw as usual.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_clock && m_at < 0 && m_ready && m_ready())
            m_at = m_clock->elapsed();
        return false;
    }

private:
    const QElapsedTimer *m_clock = nullptr;
    std::function<bool()> m_ready;
    qint64 m_at = -1;
};

// Runs the event loop until `done` holds; false when the deadline passed first.
bool spinUntil(const std::function<bool()> &done)
{
    QElapsedTimer deadline;
    deadline.start();
    // The condition is tested before the deadline, so one that already holds returns true without
    // running any events. The deadline is looked at only between passes; a long event handler can
    // overrun it.
    while (!done()) {
        if (deadline.elapsed() > kDeadlineMs)
            return false;
        // Returns early when nothing is pending, so the condition is polled closely instead of
        // waiting for a next event that might not come.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

const char *verdict(qint64 ms)
{
    return ms <= kStallLimitMs ? "within" : "OVER";
}

// Gives each round the same empty start. The profile is copied, changed and stored back; the id
// must exist, since the result of find is dereferenced unchecked.
void clearScenes(ProfileStore &store, const QString &id)
{
    Profile p = *store.find(id);
    p.scenes.clear();
    store.update(p);
}

// Rows in the list's view that still lack their thumbnail.
int rowsWaiting(ImageListWidget *list)
{
    // Item rectangles are in viewport coordinates too, so the two can be compared directly. An
    // empty list has no waiting rows and gives 0, which is why the caller first waits for the rows
    // to be painted.
    const QRect view = list->viewport()->rect();
    int waiting = 0;
    for (int r = 0; r < list->count(); ++r) {
        const QListWidgetItem *item = list->item(r);
        if (list->visualItemRect(item).intersects(view) && item->icon().isNull())
            ++waiting;
    }
    return waiting;
}

int rowsWithIcons(ImageListWidget *list)
{
    // Counts over the whole list, in view or not, unlike rowsWaiting.
    int made = 0;
    for (int r = 0; r < list->count(); ++r) {
        if (!list->item(r)->icon().isNull())
            ++made;
    }
    return made;
}

// Times one import in two parts, split at the question the panel asks: reading the file up to the
// question, and applying the answer up to the paint. True only if the paint came in time and both
// parts kept to the stall limit.
bool importPrompts(ProfileStore &store, const QString &id, const WorkflowInfo &info, const QString &csv, int round)
{
    clearScenes(store, id);
    ScenePanel panel(&store, id, info, ScenePanel::Manager);
    panel.resize(1180, 820);
    panel.show();
    // Gets the first show and layout done before anything is timed.
    QCoreApplication::processEvents();
    PromptBox *box = panel.promptPanel()->box(0);
    PaintProbe probe(panel.cardList()->area()->viewport());

    // Stands in for the file dialog, so the click below gets the CSV without anyone choosing it.
    // It is cleared again at the end of the round.
    SceneFileDialogs::setAnswer([csv](const SceneFileDialogs::Request &) { return QStringList{csv}; });
    StallMeter meter;
    QElapsedTimer clock;
    qint64 asked = -1, answered = -1, stallBefore = -1;
    // Must be set up before the click, since the question appears as a consequence of it.
    ModalAnswerer::whenShown(
        [&](QWidget *modal) {
            asked = clock.elapsed();
            // Has to be read before the meter is started again below, which begins the second
            // part. If no question appears it stays at -1, but the round still fails, because the
            // probe waits for an answer.
            stallBefore = meter.longest();
            ModalAnswerer::click(modal, QStringLiteral("Yes"));
            answered = clock.elapsed();
            meter.start(); // the stalls of applying the answer are counted apart
        },
        kDeadlineMs);
    const int before = int(panel.workingScenes().size());
    meter.start();
    clock.start();
    QTest::mouseClick(box->fileButton(), Qt::LeftButton);
    const qint64 clickMs = clock.elapsed();
    // Paints behind the open question, or with only some of the scenes in place, do not count as
    // the result.
    probe.arm(&clock, [&] { return answered >= 0 && panel.workingScenes().size() == kPromptLines; });
    const bool ok = spinUntil([&] { return probe.at() >= 0; });
    const qint64 stallAfter = meter.stop();
    std::printf("prompt file, round %d: %d -> %d scenes; click handled in %lld ms; file read and question shown "
                "after %lld ms (longest stall until then %lld ms: %s); painted %lld ms after the answer (longest "
                "stall %lld ms: %s)%s\n",
                round, before, int(panel.workingScenes().size()), static_cast<long long>(clickMs),
                static_cast<long long>(asked), static_cast<long long>(stallBefore), verdict(stallBefore),
                static_cast<long long>(probe.at() - answered), static_cast<long long>(stallAfter),
                verdict(stallAfter), ok ? "" : "  DEADLINE PASSED");
    SceneFileDialogs::setAnswer({});
    return ok && stallBefore <= kStallLimitMs && stallAfter <= kStallLimitMs;
}

// Times adding the pictures until the list is painted, then until the rows in view have
// thumbnails, and finally a scroll through the whole list. The stalls of adding and of scrolling
// are measured and judged apart.
bool importPictures(ProfileStore &store, const QString &id, const WorkflowInfo &info, const QStringList &files,
                    ScenePanel::Mode mode, int round)
{
    clearScenes(store, id);
    ScenePanel panel(&store, id, info, mode);
    panel.resize(1180, 820);
    panel.show();
    QCoreApplication::processEvents();
    ImageListWidget *list = panel.imagePanel()->list();
    PaintProbe probe(list->viewport());
    SceneFileDialogs::setAnswer([files](const SceneFileDialogs::Request &) { return files; });
    QPushButton *add = nullptr;
    // The button is found by its label in the panel's own translation context, so a change of the
    // label there has to be made here as well.
    for (QPushButton *b : panel.findChildren<QPushButton *>()) {
        if (b->text() == ScenePanel::tr("Add images"))
            add = b;
    }

    StallMeter meter;
    QElapsedTimer clock;
    // Armed before the click, so a paint that happens while the click is being handled is caught
    // too.
    probe.arm(&clock, [list] { return list->count() == kPictures; });
    meter.start();
    clock.start();
    QTest::mouseClick(add, Qt::LeftButton);
    const qint64 clickMs = clock.elapsed();
    bool ok = spinUntil([&] { return probe.at() >= 0; });
    const qint64 painted = probe.at();
    // Skipped once the first wait has failed, so one round does not sit through a second deadline.
    ok = ok && spinUntil([&] { return rowsWaiting(list) == 0; });
    const qint64 thumbs = clock.elapsed();
    // Taken before the scroll, which makes more thumbnails, so the printed line can show both
    // counts.
    const int shown = rowsWithIcons(list);
    const qint64 stall = meter.stop();

    // Scrolling through the whole list, a page at a time, with the thumbnails of each page.
    QScrollBar *bar = list->verticalScrollBar();
    meter.start();
    QElapsedTimer scroll;
    scroll.start();
    // The last step is cut to the maximum, or the loop would not be sure to reach it: with a page
    // step of 300 and a maximum of 1000 the bar goes to 300, 600, 900 and 1000. Waiting at each
    // stop makes the scroll time include the thumbnails.
    while (ok && bar->value() < bar->maximum()) {
        bar->setValue(std::min(bar->maximum(), bar->value() + bar->pageStep()));
        ok = spinUntil([&] { return rowsWaiting(list) == 0; });
    }
    const qint64 scrolled = scroll.elapsed();
    const qint64 scrollStall = meter.stop();
    std::printf("pictures (%s), round %d: %d rows; click handled in %lld ms, list painted after %lld ms, the %d "
                "thumbnails in view after %lld ms; longest stall %lld ms (%s); scrolled to the end in %lld ms with "
                "%d thumbnails made, longest stall %lld ms (%s)%s\n",
                mode == ScenePanel::Page ? "page" : "manager", round, list->count(), static_cast<long long>(clickMs),
                static_cast<long long>(painted), shown, static_cast<long long>(thumbs), static_cast<long long>(stall),
                verdict(stall), static_cast<long long>(scrolled), rowsWithIcons(list),
                static_cast<long long>(scrollStall), verdict(scrollStall), ok ? "" : "  DEADLINE PASSED");
    // No waiting rows could also mean that no row was in view, so at least one thumbnail must
    // exist. This comes after the printout, which reports only a passed deadline.
    ok = ok && shown > 0;
    SceneFileDialogs::setAnswer({});
    return ok && stall <= kStallLimitMs && scrollStall <= kStallLimitMs;
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment::setUp();
    // The platform is picked when QApplication is constructed, so this has to come first. A
    // platform set by the caller is kept, which allows a run on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("Quorvantel"));
    app.setApplicationName(QStringLiteral("Quorvantel"));
    Theme::apply(ThemeMode::Dark);
    const WorkflowInfo info = workflow();
    bool ok = true;
    // "prompts" or "pictures" as the argument runs only that part.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const bool prompts = only.isEmpty() || only == QLatin1String("prompts");
    const bool pictures = only.isEmpty() || only == QLatin1String("pictures");

    QElapsedTimer t;
    t.start();
    const QString csv = TestEnvironment::root() + QStringLiteral("/prompts.csv");
    {
        QByteArray bytes = "prompt,negative prompt\r\n";
        for (int i = 0; i < kPromptLines; ++i)
            bytes += "\"a lighthouse on a cliff at dusk, scene " + QByteArray::number(i + 1) + ", wide shot\",blurry\r\n";
        // The file is local to this block, so it is flushed and closed at the closing brace,
        // before any panel reads it.
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return 1;
        std::printf("prompt file: %d lines, %.1f MiB, written in %lld ms\n", kPromptLines, bytes.size() / 1048576.0,
                    static_cast<long long>(t.elapsed()));
    }

    t.restart();
    const QString folder = TestEnvironment::root() + QStringLiteral("/pictures");
    QDir().mkpath(folder);
    QStringList files;
    for (int i = 0; pictures && i < kPictures; ++i) {
        // Photographs of a camera's size would take minutes to write; these still have to be
        // decoded and scaled to become thumbnails.
        QImage image(800, 600, QImage::Format_RGB32);
        // The remainder keeps the hue in the valid range of 0 to 359: picture 60 gets 420 % 360 =
        // 60. Colours repeat after 360 pictures.
        image.fill(QColor::fromHsv((i * 7) % 360, 150, 200));
        QPainter p(&image);
        p.setPen(QPen(Qt::white, 20));
        p.drawEllipse(image.rect().adjusted(100, 100, -100, -100));
        // The painter must let go of the image before it is saved.
        p.end();
        const QString path = folder + QStringLiteral("/IMG_%1.jpg").arg(i + 1);
        image.save(path, "JPEG", 85);
        files << path;
    }
    // The file dialog hands them over in no particular order.
    std::shuffle(files.begin(), files.end(), *QRandomGenerator::global());
    std::printf("pictures: %d JPEG files of 800 x 600, written in %lld ms\n", kPictures,
                static_cast<long long>(t.elapsed()));

    ProfileStore store;
    const QString id = store.add(QStringLiteral("Bench"), QString()).id;
    // The import stands before "&& ok", so a round over its limit does not keep the later rounds
    // from running.
    for (int round = 1; prompts && round <= 3; ++round)
        ok = importPrompts(store, id, info, csv, round) && ok;
    for (const ScenePanel::Mode mode : {ScenePanel::Page, ScenePanel::Manager}) {
        for (int round = 1; pictures && round <= 2; ++round)
            ok = importPictures(store, id, info, files, mode, round) && ok;
    }
    std::printf("%s\n", ok ? "all figures within their limits" : "SOME FIGURES ARE OVER THEIR LIMITS");
    // 2 means a figure over its limit or a passed deadline; 1 is kept for a prompt file that could
    // not be written.
    return ok ? 0 : 2;
}
