// Grabs the connections dialog with three PCs (this PC, one disconnected, one shared with a
// pairing code), and its two questions, in each look:
//   QV_GALLERY_DIR=/some/folder ctest -R tst_ConnectionsGallery
// Without QV_GALLERY_DIR the pictures go to the test's temporary folder and are removed at exit.
#include "app/ConnectionRow.h"
#include "app/ConnectionsDialog.h"
#include "comfy/Connections.h"
#include "model/AppSettings.h"
#include "support/FakeComfyUi.h"
#include "support/GalleryOutput.h"
#include "support/ModalAnswerer.h"
#include "support/TestMain.h"
#include "widgets/Theme.h"
#include "widgets/ThemeSettings.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>

// Shows a real ConnectionsDialog over two fake servers on loopback addresses and one disconnected
// PC, and saves it at rest, with a refused address, with its two questions and with a PC gone
// silent. The settings, the list of connections and the servers are set up once and shared by both
// looks. So each pass has to leave them as it found them: both questions are cancelled, and the
// stopped server is brought back at the end.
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

// The address is a QString, unlike the other texts, because the fake servers give theirs only at
// run time.
ComfyConnection pc(const char *id, const char *name, const QString &url, bool enabled, const char *onFail)
{
    ComfyConnection c;
    c.id = s(id);
    c.name = s(name);
    c.url = url;
    c.enabled = enabled;
    c.onFail = s(onFail);
    return c;
}
} // namespace

class TestConnectionsGallery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        ThemeSettings::load();
        QVERIFY(QDir().mkpath(GalleryOutput::folder()));
        // The servers are members and exist before this runs. A failure here makes Qt Test skip
        // the grabs, which would otherwise wait for answers in vain.
        QVERIFY(local.isListening() && shared.isListening());
        // Laptop's address below carries the same code; the two have to be changed together.
        shared.setRequiredCode(s("K7QM-2XWP"));
        AppSettings::instance().setComfyUrl(local.url());
        // Stored before the first dialog is made, like the connections below.
        QSettings(s("Quorvantel"), s("Quorvantel")).setValue(s("connections/mainOnFail"), s("stop"));
        Connections::setExtras({pc("c1", "Studio PC", s("http://192.168.1.20:8188"), false, "main"),
                                pc("c2", "Laptop", shared.url(s("K7QM-2XWP")), true, "any")});
    }

    void grab_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::newRow("dark") << ThemeMode::Dark;
        QTest::newRow("light") << ThemeMode::Light;
    }

    void grab()
    {
        QFETCH(ThemeMode, mode);
        Theme::apply(mode);
        const QString suffix = Theme::toString(mode) + s(".png");

        ConnectionsDialog dialog(nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Every enabled PC has answered.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&dialog] {
                // The macro calls this lambda again on each try, so the rows are looked up afresh
                // and no pointer is kept from one try to the next. A single row still being
                // checked is enough to go on waiting.
                for (ConnectionRow *row : dialog.findChildren<ConnectionRow *>()) {
                    if (row->statusLabel()->text() == s("checking..."))
                        return false;
                }
                return true;
            }(),
            15000);
        QCoreApplication::processEvents();
        QVERIFY(save(&dialog, s("connections-") + suffix));
        QVERIFY(!dialog.findChildren<QLabel *>().isEmpty());

        // A refused address, as the form shows it.
        dialog.findChildren<QLineEdit *>().at(1)->setText(local.url());
        // The text went into the second line edit, the address; the first is the name. It is the
        // address already set as the main one.
        QTest::mouseClick(ModalAnswerer::button(&dialog, s("Add")), Qt::LeftButton);
        QTest::qWait(400); // the shake has ended
        QVERIFY(save(&dialog, s("connections-refused-") + suffix));

        bool questionSaved = false;
        // Has to be registered before the click: the question is modal, so the click returns only
        // once it is closed. The flag stays false if no question appears, and the check after the
        // click then fails.
        ModalAnswerer::whenShown([&questionSaved, suffix](QWidget *modal) {
            questionSaved = save(modal, s("connections-question-") + suffix);
            ModalAnswerer::click(modal, s("Cancel"));
        });
        dialog.findChildren<QLineEdit *>().at(0)->setText(s("Render box"));
        dialog.findChildren<QLineEdit *>().at(1)->setText(s("127.0.0.5:8188"));
        QTest::mouseClick(ModalAnswerer::button(&dialog, s("Add")), Qt::LeftButton);
        QVERIFY(questionSaved);

        bool editSaved = false;
        ModalAnswerer::whenShown([&editSaved, suffix](QWidget *modal) {
            editSaved = save(modal, s("connections-edit-") + suffix);
            ModalAnswerer::click(modal, s("Cancel"));
        });
        // Laptop is the last of the extras, so its row is the last one. The Edit button is
        // searched for inside that row, not in the whole dialog.
        ConnectionRow *laptop = dialog.findChildren<ConnectionRow *>().last();
        QTest::mouseClick(ModalAnswerer::button(laptop, s("Edit")), Qt::LeftButton);
        QVERIFY(editSaved);

        // The shared PC stops answering: its row and the advice under the form.
        shared.goDown();
        QTest::mouseClick(ModalAnswerer::button(&dialog, s("Refresh")), Qt::LeftButton);
        // Looks the row up again on each try instead of using the pointer from above, so a list
        // rebuilt by the refresh does no harm.
        QTRY_COMPARE_WITH_TIMEOUT(dialog.findChildren<ConnectionRow *>().last()->statusLabel()->text(),
                                  s("does not answer"), 15000);
        QCoreApplication::processEvents();
        QVERIFY(save(&dialog, s("connections-no-answer-") + suffix));
        // The next look starts with the same server and expects it to answer.
        QVERIFY(shared.comeBack());
    }

private:
    FakeComfyUi local;
    // A second loopback address, so that the shared PC has another host than the local one.
    FakeComfyUi shared{QHostAddress(s("127.0.0.2"))};
};

QV_TEST_MAIN(TestConnectionsGallery)
#include "tst_ConnectionsGallery.moc"
