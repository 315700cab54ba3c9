// The scene editor with many scenes: opening a panel on 10,000 scenes (how long, how many card
// widgets), paging forward, and "Create scenes" with 5,000 pasted prompt blocks, with the longest
// stretch the GUI thread goes without running its event loop.
#include "model/ProfileStore.h"
#include "model/SceneTools.h"
#include "scenes/PromptBox.h"
#include "scenes/PromptPanel.h"
#include "scenes/SceneCard.h"
#include "scenes/SceneCardList.h"
#include "scenes/ScenePanel.h"
#include "support/ModalAnswerer.h"
#include "support/TestEnvironment.h"
#include "widgets/Theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kScenes = 10000;
constexpr int kBlocks = 5000;
constexpr int kPictures = 40; // distinct picture files the scenes point at
constexpr qint64 kOpenLimitMs = 200;
constexpr qint64 kPageLimitMs = 30;
constexpr qint64 kCreateLimitMs = 1000;

// The scenes below take their prompt key from the first slot derived from this stage, so it must
// yield at least one prompt slot.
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

// Counts card widgets that exist and are not on their way out.
int liveCards(QWidget *panel)
{
    // processEvents does not deliver deferred deletions, so cards given to deleteLater would still
    // be children of the panel. Without this, a page of 15 cards that had just replaced another
    // could count as 30.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return int(panel->findChildren<SceneCard *>().size());
}

// Longest gap between the ticks of a 1 ms GUI-thread timer while it runs.
class StallMeter
{
public:
    // The timeout handler holds this object's address, so a meter has to stay where it was
    // constructed.
    StallMeter()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        // A tick cannot arrive while the GUI thread is busy: a handler that runs for 80 ms delays
        // the next one, and the gap measured here is about 80 ms.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            longest = std::max(longest, since.elapsed());
            since.restart();
        });
    }
    void start()
    {
        longest = 0;
        since.start();
        timer.start();
    }
    qint64 stop()
    {
        // Counts the gap still open since the last tick. Work that blocks right up to stop()
        // produces no tick of its own and would otherwise be missed.
        longest = std::max(longest, since.elapsed());
        timer.stop();
        return longest;
    }

private:
    QTimer timer;
    QElapsedTimer since;
    qint64 longest = 0;
};

// The limit itself already fails: 200 ms against a limit of 200 is over. The checks that set the
// exit code use the same strict comparison.
const char *verdict(qint64 ms, qint64 limit)
{
    return ms < limit ? "within" : "OVER";
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment::setUp();
    // Must precede QApplication, which picks its platform on construction; a value already set is
    // respected.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("Quorvantel"));
    app.setApplicationName(QStringLiteral("Quorvantel"));
    Theme::apply(ThemeMode::Dark); // the application style sheet, as the program runs with it
    bool ok = true;

    const WorkflowInfo info = workflow();
    const QList<PromptSlot> slots = SceneTools::slotsFor(info);
    QStringList pictures;
    for (int i = 0; i < kPictures; ++i) {
        const QString path = TestEnvironment::root() + QStringLiteral("/pic%1.png").arg(i);
        QImage image(640, 480, QImage::Format_RGB32);
        // The hue must stay below 360, and 39 * 9 = 351 just does. More than 40 pictures would
        // need a remainder here.
        image.fill(QColor::fromHsv(i * 9, 160, 200));
        image.save(path);
        pictures << path;
    }

    ProfileStore store;
    // This is a copy, so the scenes added below reach the store only with the update, in a single
    // timed step.
    Profile profile = store.add(QStringLiteral("Bench"), QString());
    for (int i = 0; i < kScenes; ++i) {
        Scene s;
        s.id = Profile::newId();
        s.name = SceneTools::defaultSceneName(i);
        s.prompts.insert(slots.at(0).key, QStringLiteral("a lighthouse on a cliff at dusk, scene %1, wide shot").arg(i));
        // The pictures are shared in turn: scenes 3, 43 and 83, counted from 0, all use picture 3.
        s.image = pictures.at(i % kPictures);
        profile.scenes.append(s);
    }
    QElapsedTimer t;
    t.start();
    store.update(profile);
    std::printf("profile: %d scenes, one picture each (%d files), stored in %lld ms\n", kScenes, kPictures,
                static_cast<long long>(t.elapsed()));

    // Opening, page mode as on the project page, and manager mode.
    for (const ScenePanel::Mode mode : {ScenePanel::Page, ScenePanel::Manager}) {
        const char *name = mode == ScenePanel::Page ? "page" : "manager";
        std::vector<qint64> opens;
        for (int round = 0; round < 3; ++round) {
            // Both figures count from here, so the time until shown includes the time to build.
            t.restart();
            auto *panel = new ScenePanel(&store, profile.id, info, mode);
            const qint64 built = t.elapsed();
            panel->resize(1180, 820);
            panel->show();
            // Showing only queues the painting; this pass carries it out, so it belongs to the
            // opening time.
            QCoreApplication::processEvents();
            const qint64 shown = t.elapsed();
            opens.push_back(shown);
            std::printf("open (%s mode), round %d: built in %lld ms, shown in %lld ms, %d card widgets\n", name,
                        round + 1, static_cast<long long>(built), static_cast<long long>(shown), liveCards(panel));
            // Paging is measured once, on the last panel of page mode, after its opening time has
            // been noted, so it cannot affect that figure.
            if (round == 2 && mode == ScenePanel::Page) {
                // Paging forward through a few pages.
                QPushButton *next = nullptr;
                // The button is found by its translated label, which must match the one the panel
                // uses.
                for (QPushButton *b : panel->findChildren<QPushButton *>()) {
                    if (b->text() == ScenePanel::tr("Next ▶"))
                        next = b;
                }
                qint64 worst = 0, sum = 0;
                // At 15 cards a page this advances 300 scenes, far from the end of the 10,000, so
                // the last page is still a full one and the card count below can be exact.
                const int pages = 20;
                for (int p = 0; p < pages; ++p) {
                    QElapsedTimer page;
                    page.start();
                    // The click runs its handlers at once and the events after it do the repaint,
                    // so each figure covers both.
                    next->click();
                    QCoreApplication::processEvents();
                    const qint64 ms = page.elapsed();
                    worst = std::max(worst, ms);
                    sum += ms;
                }
                std::printf("page forward (%d pages, cards shown): average %.1f ms, longest %lld ms (limit %lld ms: "
                            "%s); now on scenes from %d, %d card widgets\n",
                            pages, double(sum) / pages, static_cast<long long>(worst),
                            static_cast<long long>(kPageLimitMs), verdict(worst, kPageLimitMs),
                            panel->cardList()->pageStart() + 1, liveCards(panel));
                // Exactly 15 cards must be left: more would mean that widgets pile up from page to
                // page.
                ok = ok && worst < kPageLimitMs && liveCards(panel) == 15;
            }
            const int cards = liveCards(panel);
            delete panel;
            ok = ok && cards == 15;
        }
        // The slowest round decides, so one slow opening fails the mode even if the other two were
        // quick.
        const qint64 worst = *std::max_element(opens.begin(), opens.end());
        std::printf("open (%s mode): longest of 3 rounds %lld ms (limit %lld ms: %s)\n", name,
                    static_cast<long long>(worst), static_cast<long long>(kOpenLimitMs),
                    verdict(worst, kOpenLimitMs));
        ok = ok && worst < kOpenLimitMs;
    }

    // "Create scenes" with 5,000 blocks pasted into an empty profile.
    Profile empty = store.add(QStringLiteral("Empty"), QString());
    QStringList lines;
    for (int i = 0; i < kBlocks; ++i)
        lines << QStringLiteral("prompt number %1: a harbour at night, rain, reflections").arg(i + 1);
    // Joined without a newline at the end, so the text has exactly 5,000 lines, one for each
    // expected scene.
    const QString pasted = lines.join(QLatin1Char('\n'));
    for (int round = 0; round < 3; ++round) {
        // Each round must start without scenes, since the check at its end expects exactly kBlocks
        // of them.
        Profile reset = *store.find(empty.id);
        reset.scenes.clear();
        store.update(reset);
        ScenePanel panel(&store, empty.id, info, ScenePanel::Manager);
        panel.resize(1180, 820);
        panel.show();
        QCoreApplication::processEvents();
        PromptBox *box = panel.promptPanel()->box(0);
        // Filling the editor and handling its events stay outside the timing, which covers only
        // the creation.
        box->editor()->setPlainText(pasted);
        QCoreApplication::processEvents();

        StallMeter meter;
        QElapsedTimer total;
        qint64 asked = -1, answered = -1;
        // Registered before the click, because the question comes up while the click is still
        // being handled. The two times mark off how long it stood open.
        ModalAnswerer::whenShown([&](QWidget *modal) {
            asked = total.elapsed();
            ModalAnswerer::click(modal, QStringLiteral("Yes"));
            answered = total.elapsed();
        });
        meter.start();
        total.start();
        box->createButton()->click();
        // No events are run after the click, so the scenes must be complete when it returns. The
        // time the question stood open is then taken out: asked at 120 ms, answered at 320 and
        // finished at 900 makes 120 + 580 = 700 ms of work. Without a question, all of the time
        // counts.
        const qint64 all = total.elapsed();
        const qint64 stall = meter.stop();
        const int made = int(panel.workingScenes().size());
        // The box stays up until it is answered; that wait is the user's, not the panel's.
        const qint64 work = asked < 0 ? all : asked + (all - answered);
        std::printf("create scenes from %d blocks, round %d: %d scenes, %lld ms of work (question after %lld ms, "
                    "applied %lld ms after the answer; %lld ms in all), longest GUI-thread stall %lld ms "
                    "(limit %lld ms: %s)\n",
                    kBlocks, round + 1, made, static_cast<long long>(work), static_cast<long long>(asked),
                    static_cast<long long>(all - answered), static_cast<long long>(all),
                    static_cast<long long>(stall), static_cast<long long>(kCreateLimitMs),
                    verdict(work, kCreateLimitMs));
        // The number of scenes and the working time decide; the longest stall is printed for
        // information only.
        ok = ok && made == kBlocks && work < kCreateLimitMs;
    }
    std::printf("%s\n", ok ? "all figures within their limits" : "SOME FIGURES ARE OVER THEIR LIMITS");
    return ok ? 0 : 2;
}
