#include "app/WindowNotice.h"
#include "common/Timing.h"
#include "support/TestMain.h"

#include <QSignalSpy>

namespace {
QString s(const char *text)
{
    return QString::fromUtf8(text);
}
} // namespace

// A notice without a tray stays in the window until the user has had it in front of them.
class TestWindowNotice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Timing::setScale(0.01); }
    void cleanupTestCase() { Timing::setScale(1.0); }

    void staysUntilTheWindowIsActive()
    {
        WindowNotice notice;
        QSignalSpy changed(&notice, &WindowNotice::changed);
        notice.post(s("Studio"), s("All scenes finished"), false);
        QCOMPARE(notice.text(), s("Studio: All scenes finished"));
        QCOMPARE(changed.count(), 1);
        // Nobody looks: it is not taken away, however long that takes.
        QVERIFY(!changed.wait(300));
        QCOMPARE(notice.text(), s("Studio: All scenes finished"));

        notice.windowActivated();
        QVERIFY(changed.wait(10000));
        QCOMPARE(changed.last().at(0).toString(), QString());
        QVERIFY(notice.text().isEmpty());
        // Activating again with nothing to show changes nothing.
        notice.windowActivated();
        QVERIFY(!changed.wait(200));
    }

    void aNewerNoticeReplacesTheOlder()
    {
        WindowNotice notice;
        QSignalSpy changed(&notice, &WindowNotice::changed);
        notice.post(s("A"), s("first"), true);
        notice.post(s("B"), s("second"), false);
        QCOMPARE(notice.text(), s("B: second"));
        // The hold of the first does not end the second, which nobody has seen yet.
        QVERIFY(!changed.wait(300));
        QCOMPARE(notice.text(), s("B: second"));
        notice.windowActivated();
        QVERIFY(changed.wait(10000));
        QVERIFY(notice.text().isEmpty());
    }
};

QV_TEST_GUILESS_MAIN(TestWindowNotice)
#include "tst_WindowNotice.moc"
