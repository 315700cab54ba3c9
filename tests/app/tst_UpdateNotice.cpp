/*
 * Checks the object behind the update button: announce() takes a version, notes and a page, sets
 * the button and box texts and emits announced with the caption, and download() later hands the
 * page to an opener. The tests put in an opener that only records the url. Before an announcement,
 * or after one with a blank version, nothing is available; a page that is not https still makes a
 * notice but is not opened.
 */
#include "app/UpdateNotice.h"
#include "support/TestMain.h"

#include <QSignalSpy>

namespace {
QString s(const char *text)
{
    return QString::fromUtf8(text);
}
} // namespace

class TestUpdateNotice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nothingBeforeAnAnnouncement()
    {
        UpdateNotice notice;
        QList<QUrl> opened;
        notice.setOpener([&opened](const QUrl &url) {
            opened << url;
            return true;
        });
        QVERIFY(!notice.isAvailable());
        // The opener is set and would return true, so the false here comes from the missing
        // announcement alone.
        QVERIFY(!notice.download());
        QVERIFY(opened.isEmpty());
    }

    void announce_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<QString>("caption"); // empty: no button
        QTest::addColumn<QString>("text");

        QTest::newRow("no notes") << s("1.2.0") << QStringList() << s("Update 1.2.0")
                                  << s("Version 1.2.0 is available.");
        QTest::newRow("two notes") << s("2.0-beta") << QStringList{s("Faster runs"), s("<b>not bold</b>")}
                                   << s("Update 2.0-beta")
                                   << s("Version 2.0-beta is available.\n\n- Faster runs\n- <b>not bold</b>");
        // The caption has two blanks in the middle: the one after "Update" and the version's own.
        QTest::newRow("spaces kept") << s(" 1.0.1 ") << QStringList() << s("Update  1.0.1 ")
                                     << s("Version  1.0.1  is available.");
        // 40 nines go in and 32 come out, the same limit that the feed reader keeps.
        QTest::newRow("a version far too long is cut")
            << QString(40, QLatin1Char('9')) << QStringList() << s("Update ") + QString(32, QLatin1Char('9'))
            << s("Version ") + QString(32, QLatin1Char('9')) + s(" is available.");
        // A note alone does not make a notice: the version is nothing but spaces, so no signal
        // comes.
        QTest::newRow("blank version") << s("   ") << QStringList{s("a")} << QString() << QString();
    }

    void announce()
    {
        QFETCH(QString, version);
        QFETCH(QStringList, notes);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        UpdateNotice notice;
        QSignalSpy announced(&notice, &UpdateNotice::announced);
        notice.announce(version, notes, QUrl(s("https://example.org/download")));
        if (caption.isEmpty()) {
            QCOMPARE(announced.count(), 0);
            QVERIFY(!notice.isAvailable());
            return;
        }
        // announce() emits before it returns, so the count is read without waiting.
        QCOMPARE(announced.count(), 1);
        QCOMPARE(announced.at(0).at(0).toString(), caption);
        QCOMPARE(notice.buttonText(), caption);
        QCOMPARE(notice.boxText(), text);
        QCOMPARE(UpdateNotice::boxTitle(), s("Update"));
        QCOMPARE(UpdateNotice::downloadButton(), s("Download"));
        QCOMPARE(UpdateNotice::laterButton(), s("Later"));
    }

    void downloadOpensOnlyASecurePage_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << s("https://example.org/download") << true;
        QTest::newRow("http") << s("http://example.org/download") << false;
        QTest::newRow("a file") << s("file:///setup.sh") << false;
        QTest::newRow("none") << QString() << false;
    }

    void downloadOpensOnlyASecurePage()
    {
        QFETCH(QString, page);
        QFETCH(bool, opens);
        UpdateNotice notice;
        QList<QUrl> opened;
        notice.setOpener([&opened](const QUrl &url) {
            opened << url;
            return true;
        });
        notice.announce(s("9.0"), {}, QUrl(page));
        QCOMPARE(notice.download(), opens);
        // The list shows whether the opener was really called, which the return value alone does
        // not.
        QCOMPARE(opened.size(), opens ? 1 : 0);
        if (opens)
            QCOMPARE(opened.at(0), QUrl(page));
        // The notice stays for the rest of the run, also after a download.
        QVERIFY(notice.isAvailable());
    }
};

QV_TEST_GUILESS_MAIN(TestUpdateNotice)
#include "tst_UpdateNotice.moc"
