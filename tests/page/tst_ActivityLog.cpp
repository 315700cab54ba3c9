/*
 * Checks the activity log from the outside: messages go in through log() and the tests read back
 * the text blocks and character formats of the view's document. The helpers strip the time stamps,
 * so expected texts can be written without a clock. Because the log ends in two blank blocks, the
 * newest message is the third block from the end, and several tests rely on that position. Each
 * test builds its own log, so none depends on messages another one wrote.
 */
#include "page/ActivityLog.h"
#include "page/LogClassifier.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

namespace {

QTextDocument *doc(ActivityLog &log)
{
    return log.view()->document();
}

// The blocks as the view holds them, time stamps removed.
QStringList lines(ActivityLog &log)
{
    // Anchored to the start, so only the leading "[12:34:56] " goes and a time inside a message
    // stays.
    static const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] "));
    QStringList out;
    // Walks blocks rather than splitting the text at line ends, so a message of several lines
    // stays one entry, its lines joined by U+2028.
    for (QTextBlock b = doc(log)->begin(); b.isValid(); b = b.next())
        out << QString(b.text()).remove(stamp);
    return out;
}

// An invalid QColor means that no text colour was set. Only the first format range is looked at,
// and the empty check comes first because first() must not be called on an empty list.
QColor colourOfBlock(const QTextBlock &block)
{
    const QVector<QTextLayout::FormatRange> ranges = block.textFormats();
    if (ranges.isEmpty())
        return QColor();
    const QTextCharFormat f = ranges.first().format;
    return f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : QColor();
}

// The colour the last message was shown in.
QColor lastColour(ActivityLog &log)
{
    // Block numbers start at 0, so after one message there are three blocks and the message is
    // block 0. This holds only while the two blank lines are there; on an empty log the number
    // would be negative.
    const int n = doc(log)->blockCount();
    return colourOfBlock(doc(log)->findBlockByNumber(n - 3));
}

} // namespace

// The activity log: one coloured, time-stamped line per message, two blank lines at the end, at
// most 2000 blocks, and no pairing code.
class TestActivityLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Many texts match more than one wording, and the row names say which must win. A change to
    // the classifier's order of checks shows up here first.
    void colours_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        // A default QColor is invalid and stands for a message that gets no colour of its own.
        const QColor none;
        QTest::newRow("finished, none failed") << "Finished. 3 done, 0 failed." << LogClassifier::kGood;
        QTest::newRow("finished with failures") << "Finished. 3 done, 1 failed." << LogClassifier::kBad;
        // "10 failed" contains "0 failed", so a plain search for that text would wrongly report
        // success.
        QTest::newRow("ten failed is not none") << "Finished. 3 done, 10 failed." << LogClassifier::kBad;
        QTest::newRow("disk full over paused")
            << "Paused: the disk is full. Free some space, then press Continue." << LogClassifier::kWarning;
        QTest::newRow("back to the queue over could not")
            << "Scene 4: could not be made here (out of memory). It goes back to the queue for another PC."
            << LogClassifier::kWarning;
        QTest::newRow("does not answer over cannot")
            << "PC 2 does not answer and cannot take over." << LogClassifier::kWarning;
        QTest::newRow("no longer reachable") << "PC 2 is no longer reachable." << LogClassifier::kWarning;
        QTest::newRow("pause requested") << "Pause requested: the scene that is running now will finish first."
                                         << LogClassifier::kGood;
        QTest::newRow("scene done") << "Scene 4: done (01:20)." << LogClassifier::kGood;
        QTest::newRow("stop and connected")
            << "ComfyUI was disconnected: the run is stopped. Connect again and press Continue."
            << LogClassifier::kGood;
        // "not connected" also contains "connected", which in the row before gives the good
        // colour; the negated form must win.
        QTest::newRow("not connected over connected")
            << "The scheduled run did not start: ComfyUI is not connected." << LogClassifier::kBad;
        QTest::newRow("waiting over, not connected")
            << "The waiting is over, but ComfyUI is not connected. Click \"Connect to ComfyUI\" and press Start again."
            << LogClassifier::kBad;
        QTest::newRow("scheduled run did not start")
            << "The scheduled run did not start: a run is already going." << LogClassifier::kBad;
        QTest::newRow("error") << "Workflow problem: error in node 4" << LogClassifier::kBad;
        QTest::newRow("lost") << "The link to PC 2 was lost." << LogClassifier::kBad;
        QTest::newRow("no saving node") << "The workflow has no node that saves a picture." << LogClassifier::kBad;
        QTest::newRow("letter case") << "FAILED to read" << LogClassifier::kBad;
        // This row and the next differ in what follows the word: "pause" with a blank after it is
        // coloured, at the end of the text it is not.
        QTest::newRow("pause with blank") << "We pause now" << LogClassifier::kGood;
        QTest::newRow("pause at the end") << "Please pause" << none;
        QTest::newRow("run started") << "Run started: 5 scenes." << none;
        QTest::newRow("results go to") << "Results go to: /home/me/out/Cats" << none;
        QTest::newRow("profile ready") << "Profile ready." << none;
    }
    void colours()
    {
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        // The classifier is asked directly first, then the same text goes through a log. A failure
        // thus tells a wrong rule from a colour that was not applied.
        QCOMPARE(LogClassifier::colourOf(text), colour);
        ActivityLog log;
        log.log(text);
        QCOMPARE(lastColour(log), colour);
        QCOMPARE(lines(log).first(), text);
    }

    // Follows the padding through its states: none in a new log, present after the first message,
    // gone after clear() and back with the next message.
    void lineShapeAndPadding()
    {
        ActivityLog log;
        QVERIFY(!log.padded());
        log.log(QStringLiteral("Profile ready."));
        QVERIFY(QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] Profile ready\\.$"))
                    .match(doc(log)->firstBlock().text())
                    .hasMatch());
        // One message makes three blocks: the message itself and the two blank lines.
        QCOMPARE(lines(log), (QStringList{QStringLiteral("Profile ready."), QString(), QString()}));
        QVERIFY(log.padded());

        // Several lines stay one block; the next message still starts a block of its own.
        log.log(QStringLiteral("first\nsecond"));
        log.log(QString());
        // The empty message accounts for the first of the three empty entries; the other two are
        // the padding.
        QCOMPARE(lines(log), (QStringList{QStringLiteral("Profile ready."), QStringLiteral("first\u2028second"),
                                          QString(), QString(), QString()}));
        // Block 2 is the empty message. It still has its time stamp, which tells it from the blank
        // lines after it.
        QVERIFY(QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] $"))
                    .match(doc(log)->findBlockByNumber(2).text())
                    .hasMatch());

        log.clear();
        // The padded state must be reset with the text. The check below then finds the new message
        // in the first block, with nothing left over before it.
        QVERIFY(!log.padded());
        log.log(QStringLiteral("again"));
        QCOMPARE(lines(log), (QStringList{QStringLiteral("again"), QString(), QString()}));
    }

    void blankLinesCarryNoColour()
    {
        ActivityLog log;
        log.log(QStringLiteral("Finished. 1 done, 1 failed."));
        // A failure message is coloured, so its format could spill over into the blank lines that
        // follow it.
        const QTextBlock last = doc(log)->lastBlock();
        QCOMPARE(colourOfBlock(last), QColor());
        QCOMPARE(colourOfBlock(last.previous()), QColor());
        // An uncoloured message after a coloured one must not take over its colour, and the
        // earlier message must keep the one it had.
        log.log(QStringLiteral("Run started: 1 scene."));
        QCOMPARE(colourOfBlock(doc(log)->firstBlock()), LogClassifier::kBad);
        QCOMPARE(lastColour(log), QColor());
    }

    void keepsTheNewestLines()
    {
        ActivityLog log;
        const int n = 2100;
        for (int i = 1; i <= n; ++i)
            log.log(QStringLiteral("line %1").arg(i));
        QCOMPARE(doc(log)->blockCount(), ActivityLog::kMaxBlocks);
        const QStringList all = lines(log);
        QCOMPARE(all.size(), ActivityLog::kMaxBlocks);
        // Two of the 2000 blocks are blank, which leaves 1998 messages. Of 2100, the oldest one
        // kept is 2100 - 1998 + 1 = 103.
        QCOMPARE(all.first(), QStringLiteral("line %1").arg(n - (ActivityLog::kMaxBlocks - 2) + 1));
        QCOMPARE(all.at(all.size() - 3), QStringLiteral("line %1").arg(n));
        QCOMPARE(all.at(all.size() - 2), QString());
        QCOMPARE(all.last(), QString());

        // A message of several lines is one block: it goes as a whole.
        log.log(QStringLiteral("a\nb\nc"));
        // The log is already full, so the new block pushes out an old one and the count stays the
        // same.
        QCOMPARE(doc(log)->blockCount(), ActivityLog::kMaxBlocks);
        QCOMPARE(lines(log).at(ActivityLog::kMaxBlocks - 3), QStringLiteral("a\u2028b\u2028c"));
    }

    void viewFollowsTheNewestLine()
    {
        ActivityLog log;
        log.resize(400, 200);
        log.show();
        // The scroll range depends on the laid-out size, so the window has to be on screen before
        // the messages arrive.
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        for (int i = 0; i < 200; ++i)
            log.log(QStringLiteral("line %1").arg(i));
        QScrollBar *bar = log.view()->verticalScrollBar();
        // The range may be updated only once events are handled, so both checks retry. Without the
        // first one, 0 equal to 0 would pass with nothing to scroll.
        QTRY_VERIFY(bar->maximum() > 0);
        QTRY_COMPARE(bar->value(), bar->maximum());
    }

    // The "/k/" part and the code after it are cut from an address, while host, port and the
    // remaining path stay. A folder named k in an ordinary path must be left alone.
    void pairingCodesNeverShow_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("address") << "Cannot reach http://192.168.1.5:8190/k/SECRET42/system_stats"
                                 << "Cannot reach http://192.168.1.5:8190/system_stats";
        QTest::newRow("without path") << "PC 2 (http://10.0.0.2:8190/k/ABCDEF) does not answer."
                                      << "PC 2 (http://10.0.0.2:8190) does not answer.";
        QTest::newRow("folder keeps its k") << "Output folder set to /home/k/results"
                                            << "Output folder set to /home/k/results";
    }
    void pairingCodesNeverShow()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        ActivityLog log;
        log.log(text);
        // Compares the text in the document, which is what a user can see and copy.
        QCOMPARE(lines(log).first(), shown);
    }

    void viewSetUp()
    {
        ActivityLog log;
        QCOMPARE(log.objectName(), QStringLiteral("card"));
        QCOMPARE(log.titleLabel()->text(), QStringLiteral("Activity log"));
        QCOMPARE(log.view()->objectName(), QStringLiteral("log"));
        QVERIFY(log.view()->isReadOnly());
        // Written as a number on purpose of the check: keepsTheNewestLines uses the constant and
        // would still pass if its value changed.
        QCOMPARE(log.view()->maximumBlockCount(), 2000);
        QCOMPARE(log.view()->minimumHeight(), 70);
    }
};

// The log is a widget, and widgets need a QApplication, so a main without a GUI would not do.
QV_TEST_MAIN(TestActivityLog)
#include "tst_ActivityLog.moc"
