/*
 * Checks which steps should follow the settings dialog. The settings are captured with take()
 * before the dialog opens, the dialog is then saved or cancelled, and after() compares the
 * captured state with the stored one to say what is to be done. The order matters, since Save
 * overwrites the old values. Creating the folder is a separate call and is tested on its own.
 */
#include "app/SettingsDialog.h"
#include "app/SettingsFollowUp.h"
#include "app/SettingsGeneralTab.h"
#include "app/SettingsTestTools.h"
#include "app/UpdateChecker.h"
#include "model/AppSettings.h"
#include "support/ModalAnswerer.h"
#include "support/TestMain.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

QString defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + s("/Quorvantel/Workflows");
}
} // namespace

// What follows the settings dialog, driven through the real dialog and its Save and Cancel.
class TestSettingsFollowUp : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests of the class, so files made in one are still there in the next and their
    // names must not clash.
    QTemporaryDir root;
    ShareGuard share; // never started here

private Q_SLOTS:
    void initTestCase() { QVERIFY(SettingsTestTools::isolate(share, root.path())); }
    void init()
    {
        SettingsTestTools::resetAll();
        UpdateChecker::setStorePackage(false);
        // A stored folder that differs from the default, so that saving a blank field counts as a
        // change and asks for the default folder.
        AppSettings::instance().setWorkflowsFolder(root.filePath(s("flows")));
    }

    // Refresh and restyle follow every Save, even one that changed nothing. A folder is named only
    // when it changed: "new/flows" gives that folder under root, while "=" gives an empty text.
    // Cancel gives no steps, although a folder and a language had been chosen.
    void steps_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("typedFolder"); // "=" keeps the field as it is
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("createFolder"); // "<default>" for the default folder
        QTest::addColumn<bool>("askRestart");

        QTest::newRow("cancelled with changes") << false << s("elsewhere") << s("de") << QString() << false;
        QTest::newRow("saved as it was") << true << s("=") << s("en") << QString() << false;
        QTest::newRow("saved with a new folder") << true << s("new/flows") << s("en") << s("new/flows") << false;
        QTest::newRow("saved with a blank folder") << true << s("   ") << s("en") << s("<default>") << false;
        QTest::newRow("saved with another language") << true << s("=") << s("de") << QString() << true;
    }

    void steps()
    {
        QFETCH(bool, save);
        QFETCH(QString, typedFolder);
        QFETCH(QString, language);
        QFETCH(QString, createFolder);
        QFETCH(bool, askRestart);

        const SettingsFollowUp::Before before = SettingsFollowUp::take();
        QCOMPARE(before.workflowsFolder, root.filePath(s("flows")));
        SettingsDialog dialog(share, nullptr);
        // A blank text goes in as it is. Put behind the root path it would no longer be blank, and
        // the default folder would not be tested.
        if (typedFolder != s("="))
            dialog.generalTab()->workflowsFolderEdit()->setText(
                typedFolder.trimmed().isEmpty() ? typedFolder : root.filePath(typedFolder));
        QComboBox *languages = dialog.generalTab()->languageBox();
        languages->setCurrentIndex(languages->findData(language));
        ModalAnswerer::clickWhenShown(save ? s("Save") : s("Cancel"));
        const bool accepted = dialog.exec() == QDialog::Accepted;
        QCOMPARE(accepted, save);

        const SettingsFollowUp::Steps steps = SettingsFollowUp::after(before, accepted, dialog.languageChanged());
        QCOMPARE(steps.refreshPages, save);
        QCOMPARE(steps.restyle, save);
        QCOMPARE(steps.askRestart, askRestart);
        if (createFolder == s("<default>"))
            QCOMPARE(steps.createFolder, defaultFolder());
        else
            QCOMPARE(steps.createFolder, createFolder.isEmpty() ? QString() : root.filePath(createFolder));
        // Cancel must leave the stored folder alone as well, not just report that nothing is to be
        // done.
        if (!save)
            QCOMPARE(AppSettings::instance().workflowsFolder(), before.workflowsFolder);
    }

    // One call has to make "a" and "a/b" as well as "a/b/c". A second call on a folder that exists
    // also succeeds, so callers need not check first, but a blank name is refused.
    void createFolderMakesItsParents()
    {
        const QString folder = root.filePath(s("a/b/c"));
        QVERIFY(SettingsFollowUp::createFolder(folder));
        QVERIFY(QFileInfo(folder).isDir());
        // Made already: fine again.
        QVERIFY(SettingsFollowUp::createFolder(folder));
        QVERIFY(!SettingsFollowUp::createFolder(s("  ")));
        // A file in the way is no folder.
        QFile blocker(root.filePath(s("file")));
        // Opening for writing creates the file. With a plain file named "file" in place, no folder
        // can be made beneath it.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!SettingsFollowUp::createFolder(root.filePath(s("file/sub"))));
    }
};

QV_TEST_MAIN(TestSettingsFollowUp)
#include "tst_SettingsFollowUp.moc"
