/*
 * Drives the schedule dialog with real key presses and clicks and checks both its widgets and the
 * time it returns. Cases about the result hand a callback to ModalAnswerer::whenShown first and
 * then call ScheduleDialog::ask, because the callback has to act while ask is still waiting for
 * the dialog to end. Cases about appearance build the dialog themselves and read its layout or its
 * pixels. The clock and the time scale are shared by the whole process, so init and cleanup set
 * them around every case.
 */
#include "support/ModalAnswerer.h"
#include "support/TestMain.h"

#include "common/Clock.h"
#include "common/Timing.h"
#include "page/ScheduleDialog.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Builds the warning sign from its code point and adds one ordinary space, so an expected text
// starts with "⚠ Keep".
QString warned(const char *text)
{
    return QString(QChar(0x26A0)) + QLatin1Char(' ') + s(text);
}

// Compared character for character, joins included: "padding:6px " and "8px" have to meet as
// "padding:6px 8px". Only the start of the editor's style sheet is held to this text, so rules may
// follow it.
const char kEditorStyle[] =
    "QDateTimeEdit{background:#10151e;color:#eef1f6;border:1px solid #2a3245;border-radius:6px;padding:6px "
    "8px;selection-background-color:#f26b1d;}QDateTimeEdit::drop-down{border:0;width:24px;}QCalendarWidget "
    "QWidget{background:#10151e;color:#eef1f6;}QCalendarWidget QToolButton{color:#eef1f6;background:#171c27;border:0;"
    "padding:4px 8px;}QCalendarWidget QAbstractItemView{background:#10151e;color:#eef1f6;selection-background-color:#"
    "f26b1d;selection-color:#ffffff;}QCalendarWidget QAbstractItemView:disabled{color:#5b6475;}";

// Searches the whole child tree by type, so it needs no object name but relies on the dialog
// holding one such editor.
QDateTimeEdit *editorOf(QWidget *dialog)
{
    return dialog->findChild<QDateTimeEdit *>();
}

// Tab moves from one field of the editor to the next: month, day, year, hour, minute, AM/PM.
void toField(QDateTimeEdit *editor, int field)
{
    editor->setFocus();
    // Home goes back to the first field, so the number of Tabs does not depend on where an earlier
    // call stopped. Field 4 is four Tabs on from the month: the minutes.
    QTest::keyClick(editor, Qt::Key_Home);
    for (int i = 0; i < field; ++i)
        QTest::keyClick(editor, Qt::Key_Tab);
}
} // namespace

// The schedule dialog as the user meets it: what it shows, what it takes, and how it ends.
class TestScheduleDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        Clock::reset();
        // Time stands still while a case runs: a real second becomes a microsecond.
        Timing::setScale(1e6);
    }
    // Qt Test runs this after every data row, failed ones too, so a changed scale or clock does
    // not reach the next case.
    void cleanup()
    {
        Timing::setScale(1.0);
        Clock::reset();
    }

    void widgets_data()
    {
        // The rows share their first two sentences. The rest depends on canWake, so a dialog that
        // ignored the flag would fail one of them.
        QTest::addColumn<bool>("canWake");
        QTest::addColumn<QString>("warning");
        QTest::newRow("waking") << true
                                << warned("Keep Quorvantel open and connected to ComfyUI. Otherwise the run will not "
                                          "start. If the PC is asleep, Quorvantel wakes it a minute before (Windows "
                                          "must allow wake timers; a PC that is switched off or hibernating cannot "
                                          "be woken).");
        QTest::newRow("awake only") << false
                                    << warned("Keep Quorvantel open and connected to ComfyUI. Otherwise the run will "
                                              "not start. This PC cannot be woken from sleep for the run: keep it "
                                              "awake until then.");
    }
    void widgets()
    {
        QFETCH(bool, canWake);
        QFETCH(QString, warning);
        // Read before the dialog is built and compared exactly below. That works only because the
        // clock stands still meanwhile.
        const QDateTime now = Clock::now();
        ScheduleDialog dialog(canWake, nullptr);
        QCOMPARE(dialog.windowTitle(), s("Schedule this run"));
        QCOMPARE(dialog.minimumWidth(), 420);

        // The checks below go by position: label, editor, note, button row. A widget moved or
        // inserted makes a cast return null and stops the case there.
        auto *layout = qobject_cast<QVBoxLayout *>(dialog.layout());
        QVERIFY(layout);
        QCOMPARE(layout->count(), 4);
        auto *label = qobject_cast<QLabel *>(layout->itemAt(0)->widget());
        QVERIFY(label);
        QCOMPARE(label->text(), s("Start this run at:"));

        auto *editor = qobject_cast<QDateTimeEdit *>(layout->itemAt(1)->widget());
        QVERIFY(editor);
        // The proposal is an hour ahead and the floor a minute ahead: opened at 12:00, the editor
        // shows 13:00 and goes back no further than 12:01.
        QCOMPARE(editor->dateTime(), now.addSecs(3600));
        QCOMPARE(editor->minimumDateTime(), now.addSecs(60));
        QVERIFY(editor->calendarPopup());
        // The order of the fields comes from the locale's short format, and the field numbers
        // given to toField depend on that order.
        QCOMPARE(editor->displayFormat(), QLocale().dateTimeFormat(QLocale::ShortFormat));
        QCOMPARE(editor->minimumWidth(), 320);
        QVERIFY(editor->styleSheet().startsWith(s(kEditorStyle)));

        auto *note = qobject_cast<QLabel *>(layout->itemAt(2)->widget());
        QVERIFY(note);
        QCOMPARE(note->text(), warning);
        QVERIFY(note->wordWrap());
        QCOMPARE(note->styleSheet(), s("color:#c48600;font-weight:600;"));
        QCOMPARE(note->textFormat(), Qt::PlainText);

        // The fourth item is a nested layout and not a widget, so it is reached through layout()
        // instead of widget().
        auto *row = qobject_cast<QHBoxLayout *>(layout->itemAt(3)->layout());
        QVERIFY(row);
        QCOMPARE(row->count(), 3);
        QVERIFY(row->itemAt(0)->spacerItem());
        auto *cancel = qobject_cast<QPushButton *>(row->itemAt(1)->widget());
        auto *schedule = qobject_cast<QPushButton *>(row->itemAt(2)->widget());
        QVERIFY(cancel && schedule);
        QCOMPARE(cancel->text(), s("Cancel"));
        QCOMPARE(schedule->text(), s("Schedule"));
        QCOMPARE(schedule->objectName(), s("primary"));
    }

    // Tomorrow's date by the arrow key, the minutes typed, then Schedule or Enter.
    void chosenByKeyboard_data()
    {
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("Schedule clicked") << false;
        QTest::newRow("Enter pressed") << true;
    }
    void chosenByKeyboard()
    {
        QFETCH(bool, byEnter);
        // The value the editor starts from, worked out here so that the result can be compared
        // with it after the dialog is gone.
        const QDateTime opened = Clock::now().addSecs(3600);
        ModalAnswerer::whenShown([byEnter](QWidget *modal) {
            QDateTimeEdit *editor = editorOf(modal);
            toField(editor, 1);
            QTest::keyClick(editor, Qt::Key_Up);
            // Starts again from Home, since the Up key left the cursor in the day field.
            toField(editor, 4);
            QTest::keyClicks(editor, s("07"));
            // Enter goes to the editor and not to the button, so this row passes only if Enter in
            // the editor also ends the dialog as accepted.
            if (byEnter)
                QTest::keyClick(editor, Qt::Key_Return);
            else
                ModalAnswerer::click(modal, s("Schedule"));
        });
        const QDateTime chosen = ScheduleDialog::ask(nullptr, true);
        QVERIFY(chosen.isValid());
        QCOMPARE(chosen.date(), opened.date().addDays(1));
        // Changing the day and the minutes must leave the hour alone: 13:00 proposed today becomes
        // 13:07 tomorrow.
        QCOMPARE(chosen.time().hour(), opened.time().hour());
        QCOMPARE(chosen.time().minute(), 7);
    }

    void notAccepted_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("Cancel") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("closed") << 2;
    }
    void notAccepted()
    {
        // 0 clicks Cancel, 1 presses Escape and any other value closes the window.
        QFETCH(int, how);
        ModalAnswerer::whenShown([how](QWidget *modal) {
            // A time was chosen before the dialog went.
            QDateTimeEdit *editor = editorOf(modal);
            toField(editor, 1);
            QTest::keyClick(editor, Qt::Key_Up);
            if (how == 0)
                ModalAnswerer::click(modal, s("Cancel"));
            else if (how == 1)
                ModalAnswerer::pressEscape(modal);
            else
                modal->close();
        });
        // An invalid QDateTime is how ask reports that nothing was scheduled, even though the
        // editor held a valid later day when the dialog went.
        QVERIFY(!ScheduleDialog::ask(nullptr, true).isValid());
    }

    // Earlier than a minute from now cannot be chosen, by the keys or by typing.
    void nothingEarlierThanAMinuteAhead_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed"); // empty: the down arrow, three times
        // The first step down is already too far: the editor starts an hour ahead, so an hour less
        // is now, which is before the floor of now plus a minute.
        QTest::newRow("day down") << 1 << QString();
        QTest::newRow("hour down") << 3 << QString();
        QTest::newRow("year typed") << 2 << s("24");
    }
    void nothingEarlierThanAMinuteAhead()
    {
        QFETCH(int, field);
        QFETCH(QString, typed);
        // Taken before the dialog opens, so it is no later than the floor the dialog works out for
        // itself.
        const QDateTime minimum = Clock::now().addSecs(60);
        ModalAnswerer::whenShown([field, typed](QWidget *modal) {
            QDateTimeEdit *editor = editorOf(modal);
            toField(editor, field);
            if (typed.isEmpty()) {
                for (int i = 0; i < 3; ++i)
                    QTest::keyClick(editor, Qt::Key_Down);
            } else {
                QTest::keyClicks(editor, typed);
            }
            ModalAnswerer::click(modal, s("Schedule"));
        });
        const QDateTime chosen = ScheduleDialog::ask(nullptr, true);
        // Schedule must still return a time after such input: the dialog holds the value at the
        // floor instead of refusing it.
        QVERIFY(chosen.isValid());
        QVERIFY2(chosen >= minimum, qPrintable(chosen.toString(Qt::ISODate)));
    }

    // The calendar opens from the drop-down and picks the day.
    void calendarPicksTheDay()
    {
        const QDateTime opened = Clock::now().addSecs(3600);
        // Carried out of the callback and checked after ask returns. A QVERIFY inside the callback
        // would leave only the callback, skip the click on Schedule and keep the dialog open.
        bool shown = false;
        ModalAnswerer::whenShown([&shown](QWidget *modal) {
            QDateTimeEdit *editor = editorOf(modal);
            // The drop-down is 24 pixels wide in the style sheet, so 12 pixels in from the right
            // edge is its middle.
            QTest::mouseClick(editor, Qt::LeftButton, {}, QPoint(editor->width() - 12, editor->height() / 2));
            QCalendarWidget *calendar = editor->calendarWidget();
            shown = calendar && calendar->isVisible();
            if (shown) {
                // The calendar's day grid is an item view. It takes the keys itself: Right moves
                // on a day and Return picks it.
                QWidget *days = calendar->findChild<QAbstractItemView *>();
                QTest::keyClick(days, Qt::Key_Right);
                QTest::keyClick(days, Qt::Key_Return);
            }
            ModalAnswerer::click(modal, s("Schedule"));
        });
        const QDateTime chosen = ScheduleDialog::ask(nullptr, false);
        QVERIFY(shown);
        QCOMPARE(chosen.date(), opened.date().addDays(1));
    }

    // The drop-down shows its arrow: light pixels on the editor's dark ground, in the middle of
    // the drop-down and nowhere else in its column; at the left in a right-to-left language.
    void dropDownArrowIsDrawn_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("left to right") << Qt::LeftToRight;
        QTest::newRow("right to left") << Qt::RightToLeft;
    }
    void dropDownArrowIsDrawn()
    {
        QFETCH(Qt::LayoutDirection, direction);
        ScheduleDialog dialog(true, nullptr);
        dialog.setLayoutDirection(direction);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QDateTimeEdit *editor = editorOf(&dialog);
        // The direction was set on the dialog only, so this proves that the editor inherits it
        // before the column is chosen by it.
        QCOMPARE(editor->layoutDirection(), direction);
        const QImage shot = editor->grab().toImage();
        const qreal ratio = shot.devicePixelRatio();
        // The column lies inside the one pixel border. For an editor 320 wide it covers x 295 to
        // 318 from left to right, and 1 to 24 from right to left.
        const int left = direction == Qt::LeftToRight ? editor->width() - 1 - 24 : 1;
        // The grabbed image is in device pixels and the editor's sizes are not, so the edges are
        // scaled: at a ratio of 2, 295 becomes 590.
        const int x0 = int(left * ratio);
        const int x1 = int((left + 24) * ratio);
        const int midY = shot.height() / 2;
        int light = 0;
        int lightOutside = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = x0; x < x1; ++x) {
                // The ground #10151e has a grey value of about 20 and the border #2a3245 about 50,
                // while the text colour #eef1f6 reaches 240. A limit of 180 therefore passes over
                // ground and border.
                if (qGray(shot.pixel(x, y)) < 180)
                    continue;
                // The arrow may take up five pixels above and below the middle, scaled like the
                // column.
                if (qAbs(y - midY) <= int(5 * ratio))
                    ++light;
                else
                    ++lightOutside;
            }
        }
        QVERIFY2(light >= 15, qPrintable(QString::number(light)));
        QCOMPARE(lightOutside, 0);
    }
};

// The Q_OBJECT class is defined in a source file, so its moc output is included below it.
QV_TEST_MAIN(TestScheduleDialog)
#include "tst_ScheduleDialog.moc"
