/*
 * Checks how an update feed is read: which version counts as newer, which JSON answers announce a
 * release, how its texts are trimmed and cut, and how the notice and button are worded. The cases
 * are tables of rows; feed() builds the JSON body for most of them, and parse() then judges it
 * against the current version 1.0.0. A release is announced when its version is newer and its page
 * is an https address with a host, while damaged notes cost only the notes.
 */
#include "support/TestMain.h"

#include "app/TextList.h"
#include "app/UpdateFeed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Builds a feed body as compact JSON. A field passed as Undefined is left out altogether, which is
// how the rows without a version, notes or url are made; a value of a wrong type, such as a number
// for the url, goes in as it is.
QByteArray feed(const QJsonValue &version, const QJsonValue &notes, const QJsonValue &url)
{
    QJsonObject o;
    if (!version.isUndefined())
        o.insert(QStringLiteral("version"), version);
    if (!notes.isUndefined())
        o.insert(QStringLiteral("notes"), notes);
    if (!url.isUndefined())
        o.insert(QStringLiteral("url"), url);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The page of each announced row: answers() compares with this constant instead of a column, so a
// new announced row has to use it too.
const QString kPage = QStringLiteral("https://example.org/download");

} // namespace

// QtTest runs a test slot once per row of the slot with the same name plus _data. The column names
// and types given there have to match the QFETCH lines.
class TestUpdateFeed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isNewer_data()
    {
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("newer");
        QTest::newRow("patch") << "1.0.1" << "1.0.0" << true;
        QTest::newRow("equal") << "1.0.0" << "1.0.0" << false;
        QTest::newRow("older") << "0.9.9" << "1.0.0" << false;
        QTest::newRow("minor beats patch") << "1.1.0" << "1.0.9" << true;
        // Segments compare as numbers: 10 is more than 9, while as text "1.10.0" would come before
        // "1.9.0".
        QTest::newRow("numbers, not text") << "1.10.0" << "1.9.0" << true;
        QTest::newRow("leading zeros") << "1.02" << "1.1" << true;
        QTest::newRow("zeros equal") << "1.00" << "1.0" << false;
        // When the shared segments are equal, the version with more segments is the later one,
        // even if the extra one is 0. The next row is the same rule the other way round.
        QTest::newRow("extra zero segment is later") << "1.0.0.0" << "1.0.0" << true;
        QTest::newRow("shorter is earlier") << "1.0" << "1.0.0" << false;
        QTest::newRow("spaces around") << " 1.0.1 " << "1.0.0" << true;
        QTest::newRow("suffix ignored") << "2.0-beta" << "1.0.0" << true;
        QTest::newRow("suffix, same numbers") << "1.0.0-rc1" << "1.0.0" << false;
        // Reading starts at the first character after the outer spaces. A letter there means no
        // version at all, and without a version on either side the answer is false, as the empty
        // and "dev" rows show.
        QTest::newRow("v before the numbers") << "v1.2.0" << "1.0.0" << false;
        QTest::newRow("empty latest") << "" << "1.0.0" << false;
        QTest::newRow("empty current") << "2.0" << "" << false;
        QTest::newRow("current no number") << "2.0" << "dev" << false;
        QTest::newRow("trailing dot") << "1.0." << "1.0" << false;
        // Reading stops at the empty segment, which leaves 1 against 1. Skipping the gap would
        // give 1.5 and a wrong true.
        QTest::newRow("double dot stops") << "1..5" << "1" << false;
        // Too large for a 64-bit integer, so the comparison may not go through one: an overflow
        // would lose the difference in the last digit.
        QTest::newRow("huge numbers") << "1.99999999999999999999999" << "1.99999999999999999999998" << true;
        QTest::newRow("huge against small") << "100000000000000000000" << "9" << true;
        QTest::newRow("negative is no number") << "-2.0" << "1.0" << false;
        // An Arabic-Indic two. QChar::isDigit() accepts it, so only 0 to 9 may count as digits
        // here.
        QTest::newRow("other digits are no number") << QStringLiteral("\u0662.0") << "1.0" << false;
    }
    void isNewer()
    {
        QFETCH(QString, latest);
        QFETCH(QString, current);
        QFETCH(bool, newer);
        QCOMPARE(UpdateFeed::isNewer(latest, current), newer);
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("announced");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("notes");

        const QJsonArray two{QStringLiteral("First"), QStringLiteral("Second")};
        QTest::newRow("newer") << feed(QStringLiteral("1.0.1"), two, kPage) << true << "1.0.1"
                               << texts({"First", "Second"});
        QTest::newRow("version with spaces kept") << feed(QStringLiteral(" 1.0.1 "), QJsonArray(), kPage) << true
                                                  << " 1.0.1 " << QStringList();
        QTest::newRow("beta") << feed(QStringLiteral("2.0-beta"), QJsonValue(QJsonValue::Undefined), kPage) << true
                              << "2.0-beta" << QStringList();
        QTest::newRow("same version") << feed(QStringLiteral("1.0.0"), two, kPage) << false << "" << QStringList();
        QTest::newRow("older version") << feed(QStringLiteral("0.9"), two, kPage) << false << "" << QStringList();
        QTest::newRow("v prefix") << feed(QStringLiteral("v2.0"), two, kPage) << false << "" << QStringList();
        QTest::newRow("version not text") << feed(2.0, two, kPage) << false << "" << QStringList();
        QTest::newRow("no version") << feed(QJsonValue(QJsonValue::Undefined), two, kPage) << false << ""
                                    << QStringList();
        // Valid JSON with a newer version and an https url, but the top level is an array, so
        // nothing is read from it.
        QTest::newRow("array, not an object") << QByteArray("[{\"version\":\"9.0\",\"url\":\"https://example.org\"}]")
                                              << false << "" << QStringList();
        QTest::newRow("no JSON") << QByteArray("<html>9.0</html>") << false << "" << QStringList();
        QTest::newRow("empty") << QByteArray() << false << "" << QStringList();
        QTest::newRow("no url") << feed(QStringLiteral("2.0"), two, QJsonValue(QJsonValue::Undefined)) << false << ""
                                << QStringList();
        QTest::newRow("plain http url") << feed(QStringLiteral("2.0"), two, QStringLiteral("http://example.org/d"))
                                        << false << "" << QStringList();
        QTest::newRow("ftp url") << feed(QStringLiteral("2.0"), two, QStringLiteral("ftp://example.org/d")) << false
                                 << "" << QStringList();
        QTest::newRow("javascript url") << feed(QStringLiteral("2.0"), two, QStringLiteral("javascript:alert(1)"))
                                        << false << "" << QStringList();
        // The scheme is right but no host follows, so a check of the scheme alone would let this
        // through.
        QTest::newRow("https without host") << feed(QStringLiteral("2.0"), two, QStringLiteral("https:download"))
                                            << false << "" << QStringList();
        QTest::newRow("url not text") << feed(QStringLiteral("2.0"), two, 7) << false << "" << QStringList();
        // Notes of a wrong type count as no notes and the release is still announced; a missing or
        // wrong url drops it.
        QTest::newRow("notes not an array") << feed(QStringLiteral("2.0"), QStringLiteral("Fixes"), kPage) << true
                                            << "2.0" << QStringList();

        // Seven notes, one blank and one a number: the first five texts pass, trimmed.
        const QJsonArray seven{QStringLiteral(" a "), QStringLiteral("   "), 5, QStringLiteral("b"),
                               QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f"),
                               QStringLiteral("g")};
        // The blank text and the number are skipped without using up one of the five places: " a "
        // arrives as "a", then b to e fill the rest, and f and g fall away.
        QTest::newRow("five of seven notes") << feed(QStringLiteral("2.0"), seven, kPage) << true << "2.0"
                                             << texts({"a", "b", "c", "d", "e"});

        // Five notes of 200 characters arrive as five of 160.
        QJsonArray longNotes;
        QStringList cut;
        for (int i = 0; i < 5; ++i) {
            const QString note = QString(200, QLatin1Char('a' + i));
            longNotes.append(note);
            cut << note.left(160);
        }
        QTest::newRow("five notes cut to 160") << feed(QStringLiteral("2.0"), longNotes, kPage) << true << "2.0" << cut;
        QTest::newRow("160 exactly") << feed(QStringLiteral("2.0"), QJsonArray{QString(160, QLatin1Char('x'))}, kPage)
                                     << true << "2.0" << QStringList{QString(160, QLatin1Char('x'))};
        // A cut never leaves half of a character outside the basic plane.
        const QString emoji = QString(159, QLatin1Char('x')) + QStringLiteral("\U0001F600tail");
        // The emoji takes two UTF-16 units, at index 159 and 160. A plain cut to 160 would keep
        // only the first of them, so the note ends after 159 characters.
        QTest::newRow("cut before a surrogate pair") << feed(QStringLiteral("2.0"), QJsonArray{emoji}, kPage) << true
                                                     << "2.0" << QStringList{QString(159, QLatin1Char('x'))};

        // Markup stays text, exactly as written; line breaks inside a note become spaces.
        const QString markup = QStringLiteral("<b>bold</b> <a href=\"https://evil.example\">link</a> <img src=x>");
        QTest::newRow("markup in the notes")
            << feed(QStringLiteral("2.0"), QJsonArray{markup, QStringLiteral("line\nbreak\ttab")}, kPage) << true
            << "2.0" << QStringList{markup, QStringLiteral("line break tab")};
        QTest::newRow("markup in the version") << feed(QStringLiteral("2.0<script>x</script>"), two, kPage) << true
                                               << "2.0<script>x</script>" << texts({"First", "Second"});

        // The version is cut to 32 characters.
        const QString longVersion = QStringLiteral("2.0.") + QString(100, QLatin1Char('7'));
        QTest::newRow("long version cut") << feed(longVersion, two, kPage) << true << longVersion.left(32)
                                          << texts({"First", "Second"});
        QTest::newRow("version with a line break") << feed(QStringLiteral("2.0\nrc"), two, kPage) << true
                                                   << "2.0 rc" << texts({"First", "Second"});
    }
    void answers()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, announced);
        QFETCH(QString, version);
        QFETCH(QStringList, notes);
        UpdateFeed::Release release;
        QCOMPARE(UpdateFeed::parse(body, QStringLiteral("1.0.0"), &release), announced);
        // The text columns of a row that is not announced are fillers, so the release is not
        // looked at.
        if (!announced)
            return;
        QCOMPARE(release.version, version);
        QCOMPARE(release.notes, notes);
        QCOMPARE(release.page, QUrl(kPage));
    }

    void tooLong_data()
    {
        QTest::addColumn<int>("padding");
        QTest::addColumn<bool>("announced");
        // The object closes before 65536 bytes, then white space: the beginning is the whole feed.
        QTest::newRow("under 64 KiB") << 60000 << true;
        QTest::newRow("valid feed, 64 KiB of space after it") << 70000 << true;
        // The limit itself still passes; one more blank drops the answer, though the JSON at its
        // start is unchanged.
        QTest::newRow("1 MiB exactly") << int(UpdateFeed::kMaxAnswerBytes) << true;
        QTest::newRow("over 1 MiB is dropped") << int(UpdateFeed::kMaxAnswerBytes) + 1 << false;
    }
    void tooLong()
    {
        QFETCH(int, padding);
        QFETCH(bool, announced);
        QByteArray body = feed(QStringLiteral("2.0"), QJsonArray(), kPage);
        // The padding column is the size of the whole body, not of the blanks added. The feed is
        // far shorter than the smallest value, so the difference is positive.
        body += QByteArray(padding - body.size(), ' ');
        QCOMPARE(body.size(), padding);
        // parse() takes a null release when just the verdict is wanted.
        QCOMPARE(UpdateFeed::parse(body, QStringLiteral("1.0.0"), nullptr), announced);
    }

    void cutAfter64KiB()
    {
        // A note that runs past 65536 bytes leaves no valid JSON in the beginning: nothing announced.
        const QByteArray body = feed(QStringLiteral("2.0"), QJsonArray{QString(70000, QLatin1Char('n'))}, kPage);
        QVERIFY(body.size() > UpdateFeed::kParsedBytes);
        QVERIFY(!UpdateFeed::parse(body, QStringLiteral("1.0.0"), nullptr));
    }

    void noticeText_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<QString>("text");
        // Without notes the text ends after the sentence; with notes a blank line and one "- "
        // line for each follow.
        QTest::newRow("no notes") << "1.2.0" << QStringList() << "Version 1.2.0 is available.";
        QTest::newRow("one note") << "1.2.0" << texts({"Faster"}) << "Version 1.2.0 is available.\n\n- Faster";
        QTest::newRow("three notes") << "2.0-beta" << texts({"A", "B", "C"})
                                     << "Version 2.0-beta is available.\n\n- A\n- B\n- C";
        // Placeholders in feed texts are not filled a second time.
        QTest::newRow("percent signs") << "%2" << texts({"%1 faster"}) << "Version %2 is available.\n\n- %1 faster";
    }
    void noticeText()
    {
        QFETCH(QString, version);
        QFETCH(QStringList, notes);
        QFETCH(QString, text);
        // Filling the texts with chained arg() calls would break the percent row: the %2 brought
        // in by the version would be replaced by the notes.
        QCOMPARE(UpdateFeed::noticeText(version, notes), text);
    }

    void buttonText()
    {
        QCOMPARE(UpdateFeed::buttonText(QStringLiteral("1.2.0")), QStringLiteral("Update 1.2.0"));
    }
};

QV_TEST_GUILESS_MAIN(TestUpdateFeed)
#include "tst_UpdateFeed.moc"
