/*
 * Shows a plain text box in a window, changes only its width and checks that the height managed by
 * AutoGrow::attach follows the wrapped text both ways. Most height checks poll, because the new
 * height may arrive after resize() returns.
 */
#include "scenes/AutoGrow.h"
#include "support/TestMain.h"

#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScrollBar>

class TestAutoGrow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void followsItsWidth()
    {
        QPlainTextEdit box;
        AutoGrow::attach(&box, 8);
        // Words that fill about three lines of a wide box.
        QStringList words;
        for (int i = 0; i < 30; ++i)
            words << QStringLiteral("word%1").arg(i);
        box.setPlainText(words.join(QLatin1Char(' ')));
        box.resize(900, box.height());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const int line = QFontMetrics(box.font()).lineSpacing();
        const int base = 2 * int(box.document()->documentMargin()) + 2 * box.frameWidth() + 14;
        QTRY_VERIFY(box.height() < base + 5 * line);
        const int wide = box.height();
        // Narrower, the same text takes more lines; the box grows without a new keystroke.
        box.resize(260, box.height());
        QTRY_VERIFY(box.height() > wide);
        QTRY_COMPARE(box.height(), AutoGrow::heightFor(&box, 8));
        // A scroll bar is accepted only at the full eight-line height. Below that cap the box has
        // to be tall enough to show all its text.
        QVERIFY(!box.verticalScrollBar()->isVisible() || box.height() == base + 8 * line);
        box.resize(900, box.height());
        QTRY_COMPARE(box.height(), wide);
    }
};

QV_TEST_MAIN(TestAutoGrow)
#include "tst_AutoGrow.moc"
