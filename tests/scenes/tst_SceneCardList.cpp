/*
 * Drives a real ScenePanel and the SceneCardList inside it, mostly with clicks and key presses,
 * and checks what is built, shown and stored. Scenes go into the fixture's store first, the panel
 * is built on that store, and the checks read back cards, label texts, signals or the scenes on
 * disk. The panel is given a raw pointer to the store, so each fixture is declared before its
 * panel and outlives it. Page mode has tick boxes and Manager mode has none. A page holds 15
 * scenes; indexes start at zero, while the captions and the jump field count from one.
 */
#include "model/SceneTools.h"
#include "scenes/PromptPanel.h"
#include "scenes/SceneCard.h"
#include "scenes/SceneCardList.h"
#include "scenes/ScenePanel.h"
#include "support/SceneFixture.h"
#include "support/TestMain.h"

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextDocument>
#include <QVBoxLayout>

#include <memory>

namespace {

// A minimal card editor: it adds one label to the card body and ignores the index. That is enough
// for openingByClick(), which checks editingIndex() and not what the open card contains.
void markOpen(SceneCard *card, int)
{
    card->body()->addWidget(new QLabel(QStringLiteral("open card"), card));
}

// The pager and jump tests call this before they read scroll bars or send input, because both need
// a window that has been laid out. The fixed size keeps the geometry independent of the panel's
// own size hint.
void show(QWidget &w)
{
    w.resize(1100, 760);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
}

// The text of a built closed card (the part with the scene name).
QWidget *textLabel(SceneCard *card)
{
    return card->textView();
}

// The field is found by its placeholder, so a change to that text makes this return null and stops
// goToScene() at its QVERIFY.
QLineEdit *jumpEdit(QWidget *panel)
{
    for (QLineEdit *e : panel->findChildren<QLineEdit *>()) {
        if (e->placeholderText() == QStringLiteral("No."))
            return e;
    }
    return nullptr;
}

// Returns null when no box has exactly this caption. managerModeHasNoTicks() relies on that null.
QCheckBox *selectAll(QWidget *panel)
{
    for (QCheckBox *b : panel->findChildren<QCheckBox *>()) {
        if (b->text() == QStringLiteral("Select all"))
            return b;
    }
    return nullptr;
}

// The 3:2 shape matters: fitted into a 96 by 96 thumbnail the picture becomes 96 by 64, which
// leaves 16 empty rows above and below it for thumbnails() to probe.
QString picture(const QString &name, const QColor &color)
{
    const QString path = TestEnvironment::root() + QLatin1Char('/') + name;
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(color);
    image.save(path);
    return path;
}

} // namespace

class TestSceneCardList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows sit on the edges of the page size: 15 scenes just fill one page, 16 spill one scene
    // onto a second page and 31 spill one onto a third.
    void pager_data()
    {
        QTest::addColumn<int>("scenes");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QStringList>("pages"); // the pager text of each page, Next after Next
        QTest::newRow("15") << 15 << false << QStringList{QStringLiteral("Scenes 1 to 15 of 15  (page 1 of 1)")};
        QTest::newRow("16") << 16 << true
                            << QStringList{QStringLiteral("Scenes 1 to 15 of 16  (page 1 of 2)"),
                                           QStringLiteral("Scenes 16 to 16 of 16  (page 2 of 2)")};
        QTest::newRow("31") << 31 << true
                            << QStringList{QStringLiteral("Scenes 1 to 15 of 31  (page 1 of 3)"),
                                           QStringLiteral("Scenes 16 to 30 of 31  (page 2 of 3)"),
                                           QStringLiteral("Scenes 31 to 31 of 31  (page 3 of 3)")};
    }
    void pager()
    {
        QFETCH(int, scenes);
        QFETCH(bool, visible);
        QFETCH(QStringList, pages);
        SceneFixture f;
        f.setScenes(SceneFixture::scenes(scenes));
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Page);
        show(panel);
        SceneCardList *list = panel.cardList();
        QPushButton *prev = SceneFixture::button(&panel, QStringLiteral("◀ Previous"));
        QPushButton *next = SceneFixture::button(&panel, QStringLiteral("Next ▶"));
        // With a single page the button may be hidden or not exist at all; both count as not
        // visible. The test then returns before prev or next is used.
        QCOMPARE(prev != nullptr && prev->isVisible(), visible);
        if (!visible) {
            QCOMPARE(list->builtCards(), scenes);
            return;
        }
        for (int page = 0; page < pages.size(); ++page) {
            QCOMPARE(SceneFixture::labelsWith(&panel, pages.at(page)), 1);
            QCOMPARE(prev->isEnabled(), page > 0);
            QCOMPARE(next->isEnabled(), page < pages.size() - 1);
            QCOMPARE(list->pageStart(), page * 15);
            // Only the shown page has built cards: 31 scenes give 15, 15 and min(15, 31 - 30) = 1.
            QCOMPARE(list->builtCards(), std::min(15, scenes - page * 15));
            QVERIFY(list->card(page * 15));
            QCOMPARE(list->area()->verticalScrollBar()->value(), 0);
            if (page < pages.size() - 1) {
                // Scrolls away from the top before moving on, so the zero checked in the next
                // round shows that the page change reset the scroll bar.
                list->area()->verticalScrollBar()->setValue(50);
                QTest::mouseClick(next, Qt::LeftButton);
            }
        }
        QTest::mouseClick(next, Qt::LeftButton); // disabled: stays
        QCOMPARE(list->pageStart(), (pages.size() - 1) * 15);
        // One step back from the last page: for 31 scenes (3 - 2) * 15 = 15.
        QTest::mouseClick(prev, Qt::LeftButton);
        QCOMPARE(list->pageStart(), (pages.size() - 2) * 15);
    }

    // The target is the index of the card to be found, or -1 when the jump must do nothing. A
    // number past the end goes to the last scene, so 500 in a list of 31 gives index 30.
    void goToScene_data()
    {
        QTest::addColumn<int>("scenes");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byButton");
        QTest::addColumn<int>("target");
        QTest::newRow("15: the last") << 15 << QStringLiteral("15") << false << 14;
        QTest::newRow("16: to the second page") << 16 << QStringLiteral("16") << true << 15;
        QTest::newRow("31: beyond the end") << 31 << QStringLiteral("500") << false << 30;
        QTest::newRow("31: back to the first page") << 31 << QStringLiteral("2") << true << 1;
        QTest::newRow("empty field does nothing") << 31 << QString() << true << -1;
    }
    void goToScene()
    {
        QFETCH(int, scenes);
        QFETCH(QString, typed);
        QFETCH(bool, byButton);
        QFETCH(int, target);
        SceneFixture f;
        f.setScenes(SceneFixture::scenes(scenes));
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Manager);
        show(panel);
        SceneCardList *list = panel.cardList();
        // The row that jumps back has to leave the first page beforehand. Index 20 lies on the
        // page starting at 15, so reaching index 1 needs a page change.
        if (target == 1)
            list->showPageOf(20);
        QLineEdit *edit = jumpEdit(&panel);
        QVERIFY(edit);
        QTest::keyClicks(edit, typed);
        if (byButton)
            QTest::mouseClick(SceneFixture::button(&panel, QStringLiteral("Go")), Qt::LeftButton);
        else
            QTest::keyClick(edit, Qt::Key_Return);
        // A found card is recognised by its object name, so no frame of that name means nothing
        // was highlighted.
        if (target < 0) {
            QCOMPARE(panel.findChildren<QFrame *>(QStringLiteral("foundScene")).size(), 0);
            return;
        }
        SceneCard *card = list->card(target);
        QVERIFY(card);
        // Integer division rounds down to the page start: 14 gives 0, 15 gives 15 and 30 gives 30.
        QCOMPARE(list->pageStart(), (target / 15) * 15);
        QCOMPARE(card->objectName(), QStringLiteral("foundScene"));
        QScrollBar *bar = list->area()->verticalScrollBar();
        // The card's top in the coordinates of the scrolled content, which are also those of the
        // bar's value. Near the end of the content the bar cannot go that far, hence the cap at
        // its maximum below.
        const int top = card->mapTo(list->area()->widget(), QPoint(0, 0)).y();
        // Only the first card of a page may sit at 0. For another card a top of 0 would mean it
        // has not been placed yet, and the scroll check would then pass without any scrolling.
        QVERIFY(top > 0 || target % 15 == 0);
        QCOMPARE(bar->value(), std::min(top, bar->maximum()));
    }

    void highlightEnds()
    {
        SceneFixture f;
        f.setScenes(SceneFixture::scenes(3));
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Manager);
        // The argument counts from one, so 2 marks card(1).
        panel.cardList()->jumpToScene(2);
        SceneCard *card = panel.cardList()->card(1);
        QCOMPARE(card->objectName(), QStringLiteral("foundScene"));
        QVERIFY(card->styleSheet().contains(QStringLiteral("#e8a33d")));
        // The highlight goes away later, while the event loop runs, so this polls for up to five
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(card->objectName().isEmpty(), 5000);
        QVERIFY(card->styleSheet().isEmpty());
    }

    void selectAllReachesEveryPage()
    {
        SceneFixture f;
        QList<Scene> list = SceneFixture::scenes(40);
        // Index 33 is on the third page. Select all must therefore judge the whole list, not just
        // the built cards, to start out unticked.
        list[33].selected = false;
        f.setScenes(list);
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Page);
        QSignalSpy selection(&panel, &ScenePanel::selectionChanged);
        QCheckBox *all = selectAll(&panel);
        QVERIFY(all);
        QCOMPARE(all->toolTip(), QStringLiteral("Start makes only the scenes that are ticked."));
        QVERIFY(!all->isChecked());
        all->click();
        // One signal for the click, not one for each of the 40 scenes.
        QCOMPARE(selection.count(), 1);
        // Written at once, also the scenes off the shown page.
        for (const Scene &s : f.onDisk())
            QVERIFY(s.selected);
        QCOMPARE(panel.summaryText(), QStringLiteral("40 scene(s) / 40 selected — 40 scene(s) need attention"));
        QCheckBox *tick = panel.cardList()->card(2)->tickBox();
        QCOMPARE(tick->toolTip(), QStringLiteral("Tick the scenes that Start should make."));
        // Unticking one scene also clears Select all. That must not count as a second change, so
        // the signal count only goes from 1 to 2.
        tick->click();
        QVERIFY(!all->isChecked());
        QCOMPARE(selection.count(), 2);
        // Select all is unticked here, so this click ticks everything and the next one clears
        // everything. The tick pointer is read after both, which requires the cards to be updated
        // in place and not rebuilt.
        all->click();
        QVERIFY(tick->isChecked());
        all->click();
        QVERIFY(!tick->isChecked());
        QCOMPARE(panel.summaryText(), QStringLiteral("40 scene(s) / 0 selected — 40 scene(s) need attention"));
        for (const Scene &s : f.onDisk())
            QVERIFY(!s.selected);
        // Ticks are saved but leave no undo step.
        QCOMPARE(panel.undoDepth(), 0);
    }

    void managerModeHasNoTicks()
    {
        SceneFixture f;
        f.setScenes(SceneFixture::scenes(3));
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Manager);
        QVERIFY(!selectAll(&panel));
        QVERIFY(!panel.cardList()->card(0)->tickBox());
        // The search includes nested widgets, so it covers the built cards as well as the panel's
        // own controls.
        QCOMPARE(panel.findChildren<QCheckBox *>().size(), 0);
    }

    void emptyStates()
    {
        SceneFixture f;
        ScenePanel page(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Page);
        QSignalSpy asked(&page, &ScenePanel::managerRequested);
        QCOMPARE(SceneFixture::labelsWith(&page, QStringLiteral("No scenes yet")), 1);
        QTest::mouseClick(SceneFixture::button(&page, QStringLiteral("Open Scene manager")), Qt::LeftButton);
        QCOMPARE(asked.count(), 1);
        // Both buttons lead to the same signal, so the count goes on from 1 to 2.
        QTest::mouseClick(SceneFixture::button(&page, QStringLiteral("Scene manager")), Qt::LeftButton);
        QCOMPARE(asked.count(), 2);
        // An empty list contains no unticked scene, yet the box must not claim that everything is
        // selected.
        QVERIFY(!selectAll(&page)->isChecked());

        ScenePanel manager(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Manager);
        QCOMPARE(SceneFixture::labelsWith(&manager, QStringLiteral("No scenes yet. Select a prompt file or click Add "
                                                                   "scene.")),
                 1);
        QVERIFY(!SceneFixture::button(&manager, QStringLiteral("Open Scene manager")));
    }

    void namesAndPromptsShowAsTyped()
    {
        SceneFixture f;
        // The key comes from the same info the panel is given, so the prompt is stored under a
        // slot the panel knows.
        const QString key = SceneTools::slotsFor(SceneFixture::info()).at(0).key;
        QList<Scene> list = SceneFixture::scenes(1);
        list[0].name = QStringLiteral("<img src=x> & <b>bold</b>");
        list[0].prompts.insert(key, QStringLiteral("a <i>cat</i>\non & on"));
        f.setScenes(list);
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Page);
        RichTextView *view = panel.cardList()->card(0)->textView();
        QVERIFY(view);
        // This is the text after rendering: tags taken as markup would be missing from it. The
        // line break in the prompt is expected to appear as one space.
        const QString shown = view->plainText();
        QVERIFY2(shown.startsWith(QStringLiteral("<img src=x> & <b>bold</b>")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("a <i>cat</i> on & on")), qPrintable(shown));
    }

    void openingByClick()
    {
        SceneFixture f;
        f.setScenes(SceneFixture::scenes(31));
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Page);
        SceneCardList *list = panel.cardList();
        // Without a card editor nothing opens.
        list->setEditor(SceneCardList::Editor());
        // Opening is deferred, so the events must be processed before an unchanged index of -1
        // means anything.
        QTest::mouseClick(textLabel(list->card(3)), Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(list->editingIndex(), -1);

        // Disabled between the click and the deferred opening: nothing opens.
        list->setEditor(&markOpen);
        QTest::mouseClick(textLabel(list->card(3)), Qt::LeftButton);
        panel.setEnabled(false);
        QCoreApplication::processEvents();
        QCOMPARE(list->editingIndex(), -1);
        panel.setEnabled(true);
        QTest::mouseClick(textLabel(list->card(3)), Qt::LeftButton);
        QCOMPARE(list->editingIndex(), -1); // opens after the click has been handled
        QTRY_COMPARE(list->editingIndex(), 3);
        // Opening a scene of another page moves the list there first.
        list->startEdit(20);
        // Unlike a click, startEdit() takes effect at once. Index 20 belongs to the page starting
        // at 20 / 15 * 15 = 15, and card 3 was still open when the call was made.
        QCOMPARE(list->pageStart(), 15);
        QCOMPARE(list->editingIndex(), 20);
    }

    void lastPageEmptiedShowsThePageBefore()
    {
        SceneFixture f;
        f.setScenes(SceneFixture::scenes(15));
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Manager);
        // The sixteenth scene gets index 15 and so opens a second page. Undoing it leaves 15
        // scenes, a start of 15 would lie past the end, and the list has to fall back to 0.
        panel.addScene();
        QCOMPARE(panel.cardList()->pageStart(), 15);
        panel.undo();
        QCOMPARE(panel.cardList()->pageStart(), 0);
        QCOMPARE(panel.cardList()->builtCards(), 15);
    }

    void thumbnails()
    {
        SceneFixture f;
        QList<Scene> list = SceneFixture::scenes(3);
        list[0].image = picture(QStringLiteral("red.png"), Qt::red);
        // The scene's own image counts as number 1 and the entries of more follow it, so the empty
        // entry is reported as "no image 2" and the blue picture is the third.
        list[0].more = {QString(), picture(QStringLiteral("blue.png"), Qt::blue)};
        list[1].image = TestEnvironment::root() + QStringLiteral("/missing.png");
        f.setScenes(list);
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(1, 0, 3), ScenePanel::Page);
        QCOMPARE(SceneFixture::labelsWith(panel.cardList()->card(0), QStringLiteral("no image 2")), 1);
        QCOMPARE(SceneFixture::labelsWith(panel.cardList()->card(2), QStringLiteral("no image 1")), 1);
        QList<QLabel *> thumbs;
        for (QLabel *l : panel.cardList()->card(0)->findChildren<QLabel *>()) {
            // Labels that stand for a picture file carry its path as a property, which tells them
            // from the text labels on the card.
            if (!l->property("path").toString().isEmpty())
                thumbs << l;
        }
        QCOMPARE(thumbs.size(), 2);
        for (QLabel *l : thumbs) {
            QCOMPARE(l->size(), QSize(96, 96));
            QCOMPARE(l->property("row").toInt(), 0);
            // The pixmap may arrive after the label has been built, so this polls for it.
            QTRY_VERIFY(!l->pixmap().isNull());
            QCOMPARE(l->pixmap().size(), QSize(96, 96));
        }
        const QImage red = thumbs.at(0)->pixmap().toImage();
        // The scaled picture covers rows 16 to 79, so the centre is red while row 2 lies in the
        // band above it.
        QCOMPARE(red.pixelColor(48, 48), QColor(Qt::red));
        QCOMPARE(red.pixelColor(48, 2).alpha(), 0); // a wide picture sits centred on transparency
        // The missing file keeps an empty label.
        QLabel *missing = nullptr;
        for (QLabel *l : panel.cardList()->card(1)->findChildren<QLabel *>()) {
            if (!l->property("path").toString().isEmpty())
                missing = l;
        }
        QVERIFY(missing);
        // Gives pending work a chance to run, so the empty pixmap is not just one that had no time
        // to load.
        QCoreApplication::processEvents();
        QVERIFY(missing->pixmap().isNull());
    }
};

QV_TEST_MAIN(TestSceneCardList)
#include "tst_SceneCardList.moc"
