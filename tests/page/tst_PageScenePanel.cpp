#include "comfy/Connections.h"
#include "page/PageFixture.h"
#include "page/SceneHost.h"
#include "scenes/SceneCardList.h"
#include "scenes/SceneManagerDialog.h"
#include "scenes/ScenePanel.h"
#include "support/ModalAnswerer.h"
#include "support/SceneFixture.h"
#include "support/TestMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

QPushButton *managerButton(ScenePanel *panel)
{
    return SceneFixture::button(panel, s("Scene manager"));
}

// Waits inside a running modal dialog until the manager has made its panel.
bool waitForManagerPanel(SceneManagerDialog *dialog)
{
    for (int i = 0; i < 400 && !dialog->panel(); ++i)
        QTest::qWait(5);
    return dialog->panel() != nullptr;
}

} // namespace

// The page's scene panel: built when the page is first shown, replaced whenever it must follow
// the store, and never deleted while its own code still runs, not even when the page goes then.
class TestPageScenePanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void builtWhenFirstShown()
    {
        PageFixture f;
        ProfilePage &page = f.make();
        QVERIFY(!page.scenePanel());
        // A rebuild while hidden waits for the show as well.
        page.rebuildScenePanel();
        QVERIFY(!page.scenePanel());
        f.show();
        QVERIFY(page.scenePanel());
        QCOMPARE(page.scenePanel()->panelMode(), ScenePanel::Page);
        QCOMPARE(page.scenePanel()->workingScenes().size(), 3);
    }

    void hintWithoutWorkflow()
    {
        PageFixture f;
        f.edit([](Profile &p) { p.workflowFile.clear(); });
        ProfilePage &page = f.make();
        f.show();
        QVERIFY(!page.scenePanel());
        QCOMPARE(SceneFixture::labelsWith(
                     page.sceneHost(),
                     s("Choose a workflow. The prompts (and images, if the workflow needs them) appear here.")),
                 1);
        // Rebuilt, the hint is replaced, never doubled.
        page.rebuildScenePanel();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_COMPARE(SceneFixture::labelsWith(
                         page.sceneHost(),
                         s("Choose a workflow. The prompts (and images, if the workflow needs them) appear here.")),
                     1);
    }

    void saveNowWritesPendingTicks()
    {
        PageFixture f;
        ProfilePage &page = f.make();
        f.show();
        QCheckBox *tick = page.scenePanel()->cardList()->findChild<QCheckBox *>();
        QVERIFY(tick && tick->isChecked());
        QTest::mouseClick(tick, Qt::LeftButton);
        QVERIFY(!tick->isChecked());
        // The panel writes ticks a moment later; saving now writes them at once.
        int unticked = 0;
        for (const Scene &scene : f.stored().scenes)
            unticked += scene.selected ? 0 : 1;
        QCOMPARE(unticked, 0);
        page.saveNow();
        unticked = 0;
        for (const Scene &scene : f.stored().scenes)
            unticked += scene.selected ? 0 : 1;
        QCOMPARE(unticked, 1);
    }

    // Saving in the scene manager replaces the page's panel while the panel's own button click,
    // which opened the manager, is still running: the panel must outlive that click.
    void rebuiltFromItsOwnSignal()
    {
        PageFixture f;
        ProfilePage &page = f.make();
        f.show();
        QPointer<ScenePanel> first = page.scenePanel();
        QVERIFY(first);
        QPushButton *open = managerButton(first);
        QVERIFY(open);

        QPointer<ScenePanel> second;
        bool firstKeptWhileOpen = false;
        bool firstLeftTheCard = false;
        ModalAnswerer::whenShown([&](QWidget *modal) {
            auto *dialog = qobject_cast<SceneManagerDialog *>(modal);
            if (!dialog || !waitForManagerPanel(dialog)) {
                ModalAnswerer::pressEscape(modal);
                return;
            }
            dialog->panel()->addScene();
            ModalAnswerer::clickWhenShown(s("Yes"));
            QTest::mouseClick(SceneFixture::button(dialog, s("Save")), Qt::LeftButton);
            second = page.scenePanel();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            firstKeptWhileOpen = !first.isNull();
            firstLeftTheCard = first && first->isHidden() && first->parentWidget() == page.sceneHost()
                               && page.sceneHost()->layout()->indexOf(first) < 0;
            QTest::mouseClick(SceneFixture::button(dialog, s("Close")), Qt::LeftButton);
        });
        QTest::mouseClick(open, Qt::LeftButton);

        QVERIFY(second && second != first);
        QVERIFY(firstKeptWhileOpen);
        QVERIFY(firstLeftTheCard);
        QCOMPARE(f.stored().scenes.size(), 4);
        // Once the click is over the old panel goes; after the manager closed the page builds
        // its panel once more, and neither old panel writes its scenes back.
        QTRY_VERIFY(first.isNull());
        QTRY_VERIFY(second.isNull());
        QVERIFY(page.scenePanel());
        QCOMPARE(page.scenePanel()->workingScenes().size(), 4);
        QCOMPARE(f.stored().scenes.size(), 4);
        QCOMPARE(f.onDiskScenes(), 4);
    }

    void closedWithoutSavingKeepsTheScenes()
    {
        PageFixture f;
        ProfilePage &page = f.make();
        f.show();
        QPointer<ScenePanel> first = page.scenePanel();
        ModalAnswerer::whenShown([&](QWidget *modal) {
            auto *dialog = qobject_cast<SceneManagerDialog *>(modal);
            if (!dialog || !waitForManagerPanel(dialog)) {
                ModalAnswerer::pressEscape(modal);
                return;
            }
            dialog->panel()->addScene();
            ModalAnswerer::clickWhenShown(s("Discard"));
            QTest::mouseClick(SceneFixture::button(dialog, s("Close")), Qt::LeftButton);
        });
        QTest::mouseClick(managerButton(first), Qt::LeftButton);
        QTRY_VERIFY(first.isNull());
        QVERIFY(page.scenePanel());
        QCOMPARE(f.stored().scenes.size(), 3);
    }

    // The page is closed from elsewhere while its scene manager, or one of the manager's
    // questions, is open: everything on the way back must still be there.
    void destroyedWhileManagerIsOpen_data()
    {
        QTest::addColumn<QString>("during");
        QTest::newRow("the manager") << "manager";
        QTest::newRow("its closing question") << "closing question";
        QTest::newRow("its save question") << "save question";
    }
    void destroyedWhileManagerIsOpen()
    {
        QFETCH(QString, during);
        PageFixture f;
        ProfilePage &page = f.make();
        f.show();
        QPointer<ProfilePage> alive(&page);
        QPointer<ScenePanel> panel = page.scenePanel();
        QVERIFY(panel);
        Connections::acquire({Connections::kMainId}, f.id);
        Connections::enqueue(f.id, {Connections::kMainId});

        QPointer<SceneManagerDialog> manager;
        bool panelOutlivedPage = false;
        auto closePage = [&] {
            f.page.reset();
            // The click that opened the manager is still running inside the page's panel.
            panelOutlivedPage = !panel.isNull() && panel->isHidden();
        };
        ModalAnswerer::whenShown([&](QWidget *modal) {
            manager = qobject_cast<SceneManagerDialog *>(modal);
            if (!manager || !waitForManagerPanel(manager)) {
                ModalAnswerer::pressEscape(modal);
                return;
            }
            manager->panel()->addScene();
            if (during == QLatin1String("manager")) {
                closePage();
                return;
            }
            ModalAnswerer::whenShown([&](QWidget *) { closePage(); });
            QTest::mouseClick(
                SceneFixture::button(manager, during == QLatin1String("save question") ? s("Save") : s("Close")),
                Qt::LeftButton);
        });
        QTest::mouseClick(managerButton(panel), Qt::LeftButton);

        QVERIFY(alive.isNull());
        QVERIFY(manager.isNull());
        QVERIFY(panelOutlivedPage);
        QTRY_VERIFY(panel.isNull());
        QVERIFY(!QApplication::activeModalWidget());
        // The manager's unsaved scene is gone with it; the page's own scenes stay.
        QCOMPARE(f.stored().scenes.size(), 3);
        QVERIFY(Connections::owners().value(Connections::kMainId).isEmpty());
        QVERIFY(Connections::waiting().isEmpty());
    }
};

QV_TEST_MAIN(TestPageScenePanel)
#include "tst_PageScenePanel.moc"
