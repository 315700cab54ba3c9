/*
 * Checks that a rich text view sets its own height from its content. The view sits in a layout,
 * and the tests change the host's width, the font or the visibility, then wait until the height
 * has followed. The waiting checks are needed because layouts settle only as events are processed.
 */
#include "scenes/RichTextView.h"
#include "support/TestMain.h"

#include <QVBoxLayout>

class TestRichTextView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The view is exactly as tall as its text at the width its layout gives it.
    void heightFollowsTheWidth()
    {
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *view = new RichTextView(&host);
        layout->addWidget(view);
        // The stretch takes the height left over in the host, so the view is not pulled taller
        // than its text.
        layout->addStretch();
        view->setHtml(QStringLiteral("<p><b>Title</b></p><p>") + QStringLiteral("word ").repeated(80)
                      + QStringLiteral("</p>"));
        host.resize(900, 600);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTRY_COMPARE(view->height(), view->minimumHeight());
        const int wide = view->height();
        QVERIFY(wide > 0);
        // At a third of the width the 80 words wrap into more lines, so the height must grow.
        host.resize(300, 600);
        QTRY_VERIFY(view->height() > wide);
        QTRY_COMPARE(view->height(), view->minimumHeight());
        QCOMPARE(view->plainText().left(5), QStringLiteral("Title"));

        // A larger font needs more room at the same width.
        const int narrow = view->height();
        QFont big = view->font();
        big.setPixelSize(28);
        view->setFont(big);
        QTRY_VERIFY(view->height() > narrow);
    }

    void hiddenViewIsLaidOutWhenShown()
    {
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        auto *view = new RichTextView(&host);
        layout->addWidget(view);
        view->setHtml(QStringLiteral("<table><tr><td>a</td><td>b</td></tr></table>"));
        QCOMPARE(view->minimumHeight(), 0); // nothing laid out while hidden
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTRY_VERIFY(view->minimumHeight() > 0);
        QCOMPARE(view->html(), QStringLiteral("<table><tr><td>a</td><td>b</td></tr></table>"));
    }
};

QV_TEST_MAIN(TestRichTextView)
#include "tst_RichTextView.moc"
