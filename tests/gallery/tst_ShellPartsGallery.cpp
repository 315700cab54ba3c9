// Grabs the new-profile dialog (with saved workflows and files), a sidebar of profile entries in
// every dot state, and the header's status strip (ready and generating) in each look:
//   QV_GALLERY_DIR=/some/folder ctest -R tst_ShellPartsGallery
// Without QV_GALLERY_DIR the pictures go to the test's temporary folder and are removed at exit.
#include "app/AddProfileDialog.h"
#include "app/HeaderSummary.h"
#include "app/MiniBar.h"
#include "app/ProfileItemWidget.h"
#include "app/StatusStrip.h"
#include "model/AppSettings.h"
#include "support/FakeComfyUi.h"
#include "support/GalleryOutput.h"
#include "support/TestMain.h"
#include "widgets/Theme.h"
#include "widgets/ThemeSettings.h"
#include "workflow/ComfyWorkflowSource.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>

// Three independent parts are built and saved one after the other for each look: the new-profile
// dialog, a sidebar with a fixed table of entries, and a status strip that goes from ready to
// generating. Each part has its own block, so its window is destroyed before the next one is
// built. The dialog's workflows come from a temporary folder and a fake ComfyUI, both entered in
// the application settings before the first row runs. The sidebar and the strip are placed in a
// Backdrop, which paints the background of the look behind them.
Q_DECLARE_METATYPE(ThemeMode)

namespace {
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

bool save(QWidget *w, const QString &file)
{
    return GalleryOutput::saveWidget(w, file);
}

// A window painted with the look's backdrop, holding `inner`.
struct Backdrop : QWidget
{
    // Adding `inner` to the layout makes it a child of this window, which then deletes it. The
    // callers therefore create their widget with plain new and no parent, and keep the Backdrop
    // itself on the stack. The 16 px margin leaves some of the backdrop visible on all sides.
    explicit Backdrop(QWidget *inner)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->addWidget(inner);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The brush is made anew from the present size on every paint, so it fits the window after
        // a resize too.
        p.fillRect(rect(), Theme::backdropBrush(Theme::current(), QRectF(rect())));
    }
};
} // namespace

class TestShellPartsGallery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        ThemeSettings::load();
        QVERIFY(QDir().mkpath(GalleryOutput::folder()));
        // A temporary folder can fail to be created, and the files below would then have nowhere
        // to go.
        QVERIFY(m_workflows.isValid());
        for (const char *name : {"portrait.json", "Video pipeline with a rather long name.json"}) {
            QFile file(QDir(m_workflows.path()).filePath(s(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{}");
        }
        AppSettings::instance().setWorkflowsFolder(m_workflows.path());
        m_comfy.addWorkflow(s("text to image.json"), "{}");
        // A name with a folder part, next to the plain one above, so that both kinds are in the
        // list.
        m_comfy.addWorkflow(s("video/wan 2.1 image to video.json"), "{}");
        AppSettings::instance().setComfyUrl(m_comfy.url());
    }

    void grab_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::newRow("dark") << ThemeMode::Dark;
        QTest::newRow("light") << ThemeMode::Light;
    }

    void grab()
    {
        QFETCH(ThemeMode, mode);
        Theme::apply(mode);
        const QString suffix = Theme::toString(mode) + s(".png");

        {
            AddProfileDialog dialog(nullptr);
            QSignalSpy listed(dialog.findChild<ComfyWorkflowSource *>(), &ComfyWorkflowSource::savedListed);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QVERIFY(listed.wait(10000));
            QCoreApplication::processEvents();
            QVERIFY(save(&dialog, s("add-profile-") + suffix));
            dialog.nameEdit()->setText(s("Harbor run"));
            dialog.workflowCombo()->setCurrentIndex(2);
            QCoreApplication::processEvents();
            QVERIFY(save(&dialog, s("add-profile-filled-") + suffix));
        }

        // The sidebar as the main window builds it: 236 px wide, entries 42 px high.
        {
            auto *sidebar = new QFrame;
            sidebar->setObjectName(s("sidebar"));
            sidebar->setFixedWidth(236);
            auto *inner = new QVBoxLayout(sidebar);
            inner->setContentsMargins(12, 12, 12, 12);
            auto *list = new QListWidget;
            list->setSpacing(2);
            inner->addWidget(list);
            // `phase` is the blink state handed to setStatus(). Running and ErrorActive are listed
            // with both values, as they are the blinking ones; the other states appear with true
            // only.
            const struct
            {
                const char *name;
                ProfileStatus status;
                bool phase;
            } rows[] = {
                {"Idle profile", ProfileStatus::Idle, true},
                {"Running, blink on", ProfileStatus::Running, true},
                {"Running, blink off", ProfileStatus::Running, false},
                {"Paused or waiting", ProfileStatus::Paused, true},
                {"Finished with errors", ProfileStatus::Error, true},
                {"Errors, blink on", ProfileStatus::ErrorActive, true},
                {"Errors, blink off", ProfileStatus::ErrorActive, false},
                {"All done", ProfileStatus::Done, true},
                {"<b>Imported</b> & a very long name that does not fit", ProfileStatus::Idle, true},
            };
            for (const auto &row : rows) {
                auto *item = new QListWidgetItem(list);
                // An item widget does not give its row a height, so the size hint has to. The
                // width of 0 is harmless, as a list in this mode stretches its rows to the
                // viewport.
                item->setSizeHint(QSize(0, 42));
                auto *entry = new ProfileItemWidget(s("id"), s(row.name), nullptr);
                entry->setStatus(row.status, row.phase);
                // The list takes over the entry, which is why it was created without a parent.
                list->setItemWidget(item, entry);
            }
            // Selects "Paused or waiting", so that one entry is seen in its selected state.
            list->setCurrentRow(3);
            // Nine rows of 42 px plus 2 px spacing above and below make 9 * 46 = 414. The
            // remaining 30 cover the layout's margins of 12 + 12 and leave 6 for the list's frame.
            // The 9 has to follow the number of entries in `rows`.
            sidebar->setFixedHeight(9 * 46 + 30);
            Backdrop window(sidebar);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QCoreApplication::processEvents();
            QVERIFY(save(&window, s("sidebar-") + suffix));
        }

        // The header strip: ready, then generating with a finish time.
        {
            auto *strip = new StatusStrip;
            strip->setFixedWidth(900);
            Backdrop window(strip);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Only the text is set; the progress fields keep their defaults until the second state
            // below.
            HeaderSummary::Strip ready;
            ready.text = s("Ready  ·  Harbor run");
            strip->setStrip(ready);
            QCoreApplication::processEvents();
            QVERIFY(save(&window, s("strip-ready-") + suffix));
            HeaderSummary::Strip busy;
            busy.text = s("Generating  ·  Harbor run");
            busy.showProgress = true;
            // Matches the count text below: 31 / 50 = 0.62.
            busy.share = 0.62;
            busy.countText = s("31 / 50 scenes  ·  done around 23:40");
            strip->setStrip(busy);
            QCoreApplication::processEvents();
            QVERIFY(save(&window, s("strip-generating-") + suffix));
            // Makes sure that the layout has given the progress bar real room in the 900 px strip,
            // which a saved picture alone would not check.
            QVERIFY(strip->miniBar()->width() > 100);
        }
    }

private:
    // Members, not locals of initTestCase(), because the folder is deleted with its object and the
    // settings refer to both for as long as the rows run.
    QTemporaryDir m_workflows;
    FakeComfyUi m_comfy;
};

QV_TEST_MAIN(TestShellPartsGallery)
#include "tst_ShellPartsGallery.moc"
