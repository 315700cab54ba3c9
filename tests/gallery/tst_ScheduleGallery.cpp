// Grabs the schedule dialog with both warnings (this PC can be woken, it cannot), its calendar
// pop-up, and the note of a scheduled start, in each look:
//   QV_GALLERY_DIR=/some/folder ctest -R tst_ScheduleGallery
// Without QV_GALLERY_DIR the pictures go to the test's temporary folder and are removed at exit.
#include "common/Clock.h"
#include "page/ScheduleController.h"
#include "page/ScheduleDialog.h"
#include "support/GalleryOutput.h"
#include "support/TestMain.h"
#include "widgets/Theme.h"
#include "widgets/ThemeSettings.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

// Each data row combines a look with whether the PC can be woken, and saves the dialog, its
// enlarged drop-down arrow, the calendar and the note. The dialog is told about waking through its
// constructor, the ScheduleController through the global WakeTimer setting, so both must be given
// the same canWake. The calendar is opened by a real click, which needs the dialog on screen
// first.
Q_DECLARE_METATYPE(ThemeMode)

namespace {
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

bool save(QWidget *w, const QString &file)
{
    return GalleryOutput::saveWidget(w, file);
}

} // namespace

class TestScheduleGallery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        ThemeSettings::load();
        QVERIFY(QDir().mkpath(GalleryOutput::folder()));
    }

    // Qt Test runs this after each row, also after a failed one, so the setting made in grab()
    // does not leak into the next row.
    void cleanup() { WakeTimer::setAvailabilityForTests(WakeTimer::Availability::System); }

    void grab_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::addColumn<bool>("canWake");
        QTest::newRow("dark, waking") << ThemeMode::Dark << true;
        QTest::newRow("dark, awake only") << ThemeMode::Dark << false;
        QTest::newRow("light, waking") << ThemeMode::Light << true;
        QTest::newRow("light, awake only") << ThemeMode::Light << false;
    }

    void grab()
    {
        QFETCH(ThemeMode, mode);
        QFETCH(bool, canWake);
        Theme::apply(mode);
        // Built from the row's values and not from its tag, whose comma and space would end up in
        // the file names.
        const QString suffix = (canWake ? s("waking-") : s("awake-only-")) + Theme::toString(mode) + s(".png");

        ScheduleDialog dialog(canWake, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCoreApplication::processEvents();
        QVERIFY(save(&dialog, s("schedule-dialog-") + suffix));

        auto *editor = dialog.findChild<QDateTimeEdit *>();
        QVERIFY(editor);
        // The drop-down, four times as large.
        const QImage shot = editor->grab().toImage();
        // Cuts the rightmost 40 pixels and enlarges both sides by four, so the proportions stay:
        // 40 x 30 becomes 160 x 120.
        QVERIFY(shot.copy(shot.width() - 40, 0, 40, shot.height())
                    .scaled(160, shot.height() * 4)
                    .save(QDir(GalleryOutput::folder()).filePath(s("schedule-arrow-") + suffix)));
        // Aims 12 px inside the right edge, at half height, where the drop-down arrow is.
        QTest::mouseClick(editor, Qt::LeftButton, {}, QPoint(editor->width() - 12, editor->height() / 2));
        QCalendarWidget *calendar = editor->calendarWidget();
        // The calendar sits in a pop-up window of its own, so window() gives that pop-up and not
        // the dialog.
        QTRY_VERIFY(calendar->window()->isVisible());
        QCoreApplication::processEvents();
        QVERIFY(save(calendar->window(), s("schedule-calendar-") + suffix));
        QTest::keyClick(calendar, Qt::Key_Escape);

        // The note of the run buttons as the page shows it.
        WakeTimer::setAvailabilityForTests(canWake ? WakeTimer::Availability::System
                                                   : WakeTimer::Availability::NoWakeAlarm);
        ScheduleController controller(s("gallery"));
        QVERIFY(controller.schedule(Clock::now().addDays(1)));
        QWidget panel;
        auto *layout = new QVBoxLayout(&panel);
        auto *note = new QLabel(controller.display().note, &panel);
        note->setWordWrap(true);
        note->setStyleSheet(s("color:#c48600;"));
        layout->addWidget(note);
        // The height of 10 is only a start; adjustSize() fits the panel to the wrapped note once
        // it is shown.
        panel.resize(360, 10);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.adjustSize();
        QCoreApplication::processEvents();
        QVERIFY(save(&panel, s("schedule-note-") + suffix));
        // Each row schedules under the same name, so the start is taken back before the next one.
        controller.clear();
    }
};

QV_TEST_MAIN(TestScheduleGallery)
#include "tst_ScheduleGallery.moc"
