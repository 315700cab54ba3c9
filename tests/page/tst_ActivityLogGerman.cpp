/*
 * Checks that translated messages get the colour of their English source. Each row builds a German
 * text as the page would, with its arguments filled in, and gives the English text it must lead
 * back to. The test follows that path step by step: translation back to English, classification,
 * then display in a log. The language has to be installed before the rows are built, since the
 * texts are translated at that moment.
 */
#include "i18n/Translations.h"
#include "page/ActivityLog.h"
#include "page/LogClassifier.h"
#include "support/TestMain.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// The context "ProfilePage" and the source text must match a catalogue entry exactly. Otherwise
// translate() returns the English text unchanged.
QString de(const char *english)
{
    return QCoreApplication::translate("ProfilePage", english);
}

// Passing n picks the plural form and replaces %n with the number.
QString deN(const char *english, int n)
{
    return QCoreApplication::translate("ProfilePage", english, nullptr, n);
}

} // namespace

// In German the log colours a message by its English source: the same event, the same colour.
// A process installs one language only, so this runs apart from the English cases.
class TestActivityLogGerman : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before any _data slot, so de() and deN() already find German there.
    void initTestCase() { Translations::install(QStringLiteral("de")); }

    void colours_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QColor>("colour");
        const char *finished = "Finished. %1 done, %2 failed.";
        QTest::newRow("finished, none failed")
            << de(finished).arg(3).arg(0) << "Finished. 3 done, 0 failed." << LogClassifier::kGood;
        QTest::newRow("finished with failures")
            << de(finished).arg(3).arg(2) << "Finished. 3 done, 2 failed." << LogClassifier::kBad;
        QTest::newRow("disk full") << de("Paused: the disk is full. Free some space, then press Continue.")
                                   << "Paused: the disk is full. Free some space, then press Continue."
                                   << LogClassifier::kWarning;
        // Both arguments are passed in one call, so a percent sign in the first cannot be taken
        // for a marker. They are not translated, so "Szene 4" also appears in the English text.
        QTest::newRow("back to the queue")
            << de("%1: could not be made here (%2). It goes back to the queue for another PC.")
                   .arg(QStringLiteral("Szene 4"), QStringLiteral("out of memory"))
            << "Szene 4: could not be made here (out of memory). It goes back to the queue for another PC."
            << LogClassifier::kWarning;
        QTest::newRow("pause requested") << de("Pause requested: the scene that is running now will finish first.")
                                         << "Pause requested: the scene that is running now will finish first."
                                         << LogClassifier::kGood;
        // The way back gives the source form, so the English text keeps "scene(s)" with only the
        // number filled in.
        QTest::newRow("run started") << deN("Run started: %n scene(s).", 4) << "Run started: 4 scene(s)." << QColor();
        // A text that is no known translation comes back unchanged and uncoloured.
        QTest::newRow("unknown text") << QStringLiteral("Etwas ist fehlgeschlagen") << "Etwas ist fehlgeschlagen"
                                      << QColor();
    }
    void colours()
    {
        QFETCH(QString, text);
        QFETCH(QString, english);
        QFETCH(QColor, colour);
        // Only the unknown text is not German.
        QCOMPARE(text == english, QByteArray(QTest::currentDataTag()) == "unknown text");
        QCOMPARE(Translations::toEnglish(text), english);
        QCOMPARE(LogClassifier::colourOf(text), colour);

        // The log shows the German text, in the English text's colour.
        ActivityLog log;
        log.log(text);
        const QTextBlock block = log.view()->document()->firstBlock();
        // The block starts with the time stamp, so only its end can be compared.
        QVERIFY(block.text().endsWith(text));
        // The stamp guarantees a block that is not empty, so there is a first format range to
        // read.
        const QTextCharFormat f = block.textFormats().first().format;
        QCOMPARE(f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : QColor(), colour);
    }
};

QV_TEST_MAIN(TestActivityLogGerman)
#include "tst_ActivityLogGerman.moc"
