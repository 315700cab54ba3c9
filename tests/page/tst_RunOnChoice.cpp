/*
 * Checks the row of check boxes that chooses the PCs for a profile, comparing what is shown with
 * what is stored. A test writes a list of connection ids into the profile, builds the page, reads
 * the boxes as a short string of ticks, clicks one and reads the profile again. Box 0 is this PC,
 * the added PCs follow in registry order and the help box comes last, so box positions match those
 * in the connections list.
 */
#include "support/TestMain.h"

#include "comfy/Connections.h"
#include "comfy/RunGroup.h"
#include "page/PageFixture.h"
#include "page/ProjectCard.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

namespace {
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The boxes of the row as it stands, the help box last.
QList<QCheckBox *> boxes(ProfilePage &page)
{
    QList<QCheckBox *> out;
    QHBoxLayout *layout = page.projectCard()->widgets().runOnLayout;
    for (int i = 0; i < layout->count(); ++i) {
        // Layout items without a widget and widgets of other kinds are passed over, so positions
        // in the result count check boxes only.
        if (auto *box = qobject_cast<QCheckBox *>(layout->itemAt(i)->widget()))
            out << box;
    }
    return out;
}

// Writes "x" for a ticked box and "." for a clear one: with three PCs, "x..." means this PC is
// ticked while the other two and the help box are not.
QString ticks(ProfilePage &page)
{
    QString out;
    for (QCheckBox *box : boxes(page))
        out += box->isChecked() ? QLatin1Char('x') : QLatin1Char('.');
    return out;
}

// Tells the page that the connections changed, lets queued events run and then carries out pending
// deleteLater() calls. Box pointers taken before may be dead afterwards, so fetch them again with
// boxes().
void rebuilt(ProfilePage &page)
{
    page.connectionsChanged();
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

// The "Run on" row: which PCs a profile runs on and whether free PCs may help it.
class TestRunOnChoice : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void onlyThisPcHidesTheRow()
    {
        PageFixture f(2, 1);
        // With no PC but this one there is nothing to choose: row and label are hidden, no boxes
        // exist and nothing is written to the profile.
        f.edit([](Profile &p) { p.connections.clear(); });
        ProfilePage &page = f.make();
        f.show();
        QVERIFY(page.projectCard()->widgets().runOnRow->isHidden());
        QVERIFY(page.projectCard()->widgets().runOnLabel->isHidden());
        QVERIFY(boxes(page).isEmpty());
        QVERIFY(f.stored().connections.isEmpty());
    }

    // What shows ticked for a stored list, and what a tick stores.
    void ticksAndWhatIsStored_data()
    {
        QTest::addColumn<QString>("stored"); // ids, "pc2" and "pc3" for the added PCs
        QTest::addColumn<QString>("shown");  // PC boxes then the help box
        QTest::addColumn<int>("toggle");     // the box clicked, -1 none
        QTest::addColumn<QString>("after");  // the stored list afterwards
        // An empty list and a list of unknown ids both show this PC ticked, but neither is
        // rewritten just by showing it.
        QTest::newRow("new profile shows this PC") << QString() << s("x...") << -1 << QString();
        QTest::newRow("removed ids show this PC") << s("gone") << s("x...") << -1 << s("gone");
        QTest::newRow("none ticks nothing") << s("none") << s("....") << -1 << s("none");
        // Unticking the last PC stores "none", not an empty list, because an empty list would show
        // this PC ticked again.
        QTest::newRow("untick the last") << s("main") << s("x...") << 0 << s("none");
        QTest::newRow("tick one after none") << s("none") << s("....") << 1 << s("pc2");
        // The stored order follows the registry, not the clicks: "main" is ticked after pc3 but
        // comes first.
        QTest::newRow("tick in registry order") << s("pc3") << s("..x.") << 0 << s("main pc3");
        // This PC was ticked only by default. The first click on another box stores it as well,
        // giving "main pc3".
        QTest::newRow("new profile ticks another") << QString() << s("x...") << 2 << s("main pc3");
    }
    void ticksAndWhatIsStored()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(int, toggle);
        QFETCH(QString, after);
        PageFixture f(1, 3);
        const QString pc2 = f.h.connections().at(1).id;
        const QString pc3 = f.h.connections().at(2).id;
        // Real ids exist only once the fixture is built, so the rows use placeholders that are
        // replaced here. SkipEmptyParts turns an empty text into an empty list rather than a list
        // with one empty id.
        auto ids = [&](const QString &text) {
            QStringList out = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            out.replaceInStrings(s("pc2"), pc2);
            out.replaceInStrings(s("pc3"), pc3);
            return out;
        };
        f.edit([&](Profile &p) { p.connections = ids(stored); });
        ProfilePage &page = f.make();
        f.show();
        QCOMPARE(ticks(page), shown);
        QCOMPARE(f.stored().connections, ids(stored)); // building stores nothing
        if (toggle >= 0)
            QTest::mouseClick(boxes(page).at(toggle), Qt::LeftButton);
        QCOMPARE(f.stored().connections, ids(after));
    }

    void switchedOffPcStaysChosen()
    {
        PageFixture f(1, 3);
        const QList<ComfyConnection> conns = f.h.connections();
        const QString pc2 = conns.at(1).id;
        f.edit([&](Profile &p) { p.connections = {pc2}; });
        // Switched off before the page is built, so the box is made in its disconnected form.
        Connections::setEnabled(pc2, false);
        ProfilePage &page = f.make();
        f.show();
        // Its id is known, so this PC is not ticked in its place.
        QCOMPARE(ticks(page), s("...."));
        QCheckBox *off = boxes(page).at(1);
        QCOMPARE(off->text(), s("PC 2 (disconnected)"));
        QVERIFY(!off->isEnabled());
        QCOMPARE(off->toolTip(),
                 s("This PC is disconnected. Click Connect in the connections list (the \"+\" button)."));
        QTest::mouseClick(boxes(page).at(2), Qt::LeftButton);
        // The click on PC 3 adds its id and keeps that of PC 2, although the box of PC 2 is
        // disabled and shows no tick.
        QCOMPARE(f.stored().connections, (QStringList{pc2, conns.at(2).id}));
        Connections::setEnabled(pc2, true);
        rebuilt(page);
        // Once PC 2 is connected again its stored id shows as a tick, next to the one for PC 3.
        QCOMPARE(ticks(page), s(".xx."));
        QCOMPARE(boxes(page).at(1)->text(), s("PC 2"));
    }

    // The tooltip is the PC's address; a shared PC's pairing code is not shown.
    void tooltipsHideThePairingCode()
    {
        PageFixture f(1, 2);
        QList<ComfyConnection> extras = Connections::extras();
        // The extras leave out this PC, so extra 0 is box 1 in the row. The tooltip keeps the
        // address up to the port and drops the path with the code.
        extras[0].url = s("http://127.0.0.1:9999/k/SECRETCODE");
        Connections::setExtras(extras);
        ProfilePage &page = f.make();
        f.show();
        QCOMPARE(boxes(page).at(1)->toolTip(), s("http://127.0.0.1:9999"));
        QCheckBox *help = boxes(page).last();
        QCOMPARE(help->text(), s("Let free PCs help this profile"));
        QCOMPARE(help->toolTip(), s("A PC with nothing to do joins this profile and shares the rest. Off by default."));
    }

    void helpBoxStoresAndReachesTheGroup()
    {
        PageFixture f(1, 2);
        ProfilePage &page = f.make();
        f.show();
        QCheckBox *help = boxes(page).last();
        QVERIFY(!help->isChecked());
        QTest::mouseClick(help, Qt::LeftButton);
        QVERIFY(f.stored().allowHelp);
        QVERIFY(page.group()->helpAllowed);
        // The same pointer is clicked twice, so this relies on a click leaving the row in place.
        // Each click must reach both the stored profile and the live group.
        QTest::mouseClick(help, Qt::LeftButton);
        QVERIFY(!f.stored().allowHelp);
        QVERIFY(!page.group()->helpAllowed);
    }
};

QV_TEST_MAIN(TestRunOnChoice)
#include "tst_RunOnChoice.moc"
