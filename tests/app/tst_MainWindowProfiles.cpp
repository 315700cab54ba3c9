// The profile actions as the main window offers them: the new-profile dialog, the sidebar's menu
// (rename, export, clear, delete), import, the close cross, the first start, and closing the
// window. Each keeps the store, the sidebar rows and the pages in step.
#include "app/AddProfileDialog.h"
#include "app/StatusStrip.h"
#include "app/WindowFixture.h"
#include "model/AppSettings.h"
#include "model/ProfileSettings.h"
#include "scenes/ScenePanel.h"
#include "support/TestMain.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>

using namespace WindowTools;

namespace {
// Replaces what the file held and reports success only if it opened and took every byte. The file
// is closed when the function returns, so the caller can read it straight away.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// What the profiles file holds now, read by a second store.
QList<Profile> onDisk()
{
    ProfileStore fresh;
    fresh.load();
    return fresh.profiles;
}

// Fills the new-profile dialog: the name, the entry whose text starts with `workflow` (none: the
// first entry), then Save.
void fillNewProfileWhenShown(const QString &name, const QString &workflow, QStringList *seen = nullptr)
{
    // The lambda runs after this function has returned, so the two texts are captured by value.
    // `seen` is copied as a pointer only: the caller's list must live until the dialog has been
    // answered.
    ModalAnswerer::whenShown([name, workflow, seen](QWidget *modal) {
        auto *dialog = qobject_cast<AddProfileDialog *>(modal);
        // Noted before the type is checked, so that an unexpected box shows up in the caller's
        // list with its text.
        if (seen)
            *seen << (dialog ? s("new-profile dialog") : boxOf(modal));
        // A box of another kind is dismissed with Escape, so the test goes on to fail at its own
        // comparisons instead of being held up by an open box.
        if (!dialog) {
            ModalAnswerer::pressEscape(modal);
            return;
        }
        QTest::keyClicks(dialog->nameEdit(), name);
        // The empty check matters: every text starts with an empty string, so without it the loop
        // would end on the last entry instead of leaving the first one chosen. With several
        // matches the last one wins.
        for (int i = 0; i < dialog->workflowCombo()->count(); ++i) {
            if (!workflow.isEmpty() && dialog->workflowCombo()->itemText(i).startsWith(workflow))
                dialog->workflowCombo()->setCurrentIndex(i);
        }
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    });
}
} // namespace

// A box or menu is answered by code set up beforehand, because the click or call that opens it
// does not go on until it is closed. So each test prepares the answer, triggers the action, and
// then compares the sidebar, the page stack and the store. onDisk() reads the file again to tell a
// saved change from one held only in memory.
class TestMainWindowProfiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addingThroughTheDialog()
    {
        WindowFixture f;
        const QString first = f.h.addProfile(s("Harbor"), 1);
        // Points the dialog's workflow list at the folder of the fixture's workflow file, so that
        // an entry beginning with "text_to_image" can be picked.
        AppSettings::instance().setWorkflowsFolder(QFileInfo(f.h.workflowFile()).absolutePath());
        MainWindow &w = f.show();
        // The spaces around the name are there to be trimmed: "  Forest run  " must arrive as
        // "Forest run" both as the name and as the project name.
        fillNewProfileWhenShown(s("  Forest run  "), s("text_to_image"));
        QTest::mouseClick(f.sidebar().addButton(), Qt::LeftButton);
        QCOMPARE(f.sidebar().rowCount(), 2);
        const QString id = f.sidebar().idAt(1);
        QCOMPARE(f.sidebar().currentId(), id);
        QCOMPARE(w.pageStack()->currentWidget(), f.page(id));
        const Profile added = w.profileStore().copyOf(id);
        QCOMPARE(added.name, s("Forest run"));
        QCOMPARE(added.projectName, s("Forest run"));
        // Canonical paths are compared because one file can be spelled in two ways, for example
        // when the temporary folder is reached through a link.
        QCOMPARE(QFileInfo(added.workflowFile).canonicalFilePath(), QFileInfo(f.h.workflowFile()).canonicalFilePath());
        QCOMPARE(onDisk().size(), 2);
        // The new profile is also remembered as the last one used.
        QCOMPARE(ProfileSettings::lastProfile(), id);

        // The same name again is a profile of its own.
        fillNewProfileWhenShown(s("Forest run"), QString());
        QTest::mouseClick(f.sidebar().addButton(), Qt::LeftButton);
        QCOMPARE(f.rowNames(), (QStringList{s("Harbor"), s("Forest run"), s("Forest run")}));
        // Names need not be unique: the id is what tells two profiles apart.
        QVERIFY(f.sidebar().idAt(2) != id);

        // Closed with its cross: nothing.
        ModalAnswerer::closeWhenShown();
        QTest::mouseClick(f.sidebar().addButton(), Qt::LeftButton);
        QCOMPARE(f.sidebar().rowCount(), 3);
        QVERIFY(f.rowIds().contains(first));
    }

    void renamingThroughTheMenu()
    {
        WindowFixture f(1, 60000);
        const QString id = f.h.addProfile(s("Harbor"), 1);
        MainWindow &w = f.show();
        QStringList offered;
        QStringList seen;
        // Two answers are prepared, one for the menu and one for the name box that the menu entry
        // opens. Both are used up within the single right-click below.
        chooseInMenu(s("Rename profile..."), &offered);
        ModalAnswerer::whenShown([&seen](QWidget *box) {
            seen << boxOf(box);
            // The current name is read before it is replaced, to check that the box opens with it
            // filled in.
            QLineEdit *edit = box->findChild<QLineEdit *>();
            seen << edit->text();
            ModalAnswerer::setLineText(box, s("  Harbor at night  "));
            ModalAnswerer::click(box, s("OK"));
        });
        f.rightClick(id);
        QCOMPARE(offered, (QStringList{s("Rename profile..."), s("Export profile..."), s("Clear project..."),
                                       s("Delete profile...")}));
        QCOMPARE(seen, (QStringList{s("Rename profile | Profile name:"), s("Harbor")}));
        QCOMPARE(f.sidebar().entryFor(id)->name(), s("Harbor at night"));
        QCOMPARE(w.profileStore().copyOf(id).name, s("Harbor at night"));
        // Renaming changes the shown name only. The project name keeps "Harbor", the value from
        // when the profile was made.
        QCOMPARE(w.profileStore().copyOf(id).projectName, s("Harbor"));
        QCOMPARE(onDisk().constFirst().name, s("Harbor at night"));

        // A blank answer or a cancelled box changes nothing; a busy profile can be renamed.
        chooseInMenu(s("Rename profile..."));
        ModalAnswerer::whenShown([](QWidget *box) {
            ModalAnswerer::setLineText(box, s("   "));
            ModalAnswerer::click(box, s("OK"));
        });
        f.rightClick(id);
        QCOMPARE(f.sidebar().entryFor(id)->name(), s("Harbor at night"));
        f.startRun(id);
        // The third rename must meet a profile that is really running, so the test waits for that
        // state first.
        QTRY_COMPARE(f.page(id)->runState(), ComfyRunner::Running);
        chooseInMenu(s("Rename profile..."));
        ModalAnswerer::whenShown([](QWidget *box) {
            ModalAnswerer::setLineText(box, s("Harbor again"));
            ModalAnswerer::click(box, s("OK"));
        });
        f.rightClick(id);
        QCOMPARE(w.profileStore().copyOf(id).name, s("Harbor again"));
        f.page(id)->group()->stop();
    }

    // Exported through the menu and imported through the sidebar: the scenes come back in a
    // profile of its own, twice when imported twice; the file name drops what file names cannot hold.
    void exportAndImportRoundTrip()
    {
        WindowFixture f;
        // The name holds three characters that file names cannot carry everywhere. Each becomes an
        // underscore in the proposed file name, so "a/b:c?" gives "a_b_c_.json", while the profile
        // itself keeps its name.
        const QString id = f.h.addProfile(s("a/b:c?"), 3);
        MainWindow &w = f.show();
        QTemporaryDir dir;
        const QString file = dir.filePath(s("harbor.json"));

        QString caption;
        QString proposed;
        QStringList seen;
        chooseInMenu(s("Export profile..."));
        ModalAnswerer::whenShown([&](QWidget *modal) {
            auto *files = qobject_cast<QFileDialog *>(modal);
            QVERIFY(files);
            caption = files->windowTitle() + QLatin1Char('|') + files->nameFilters().join(QLatin1Char(';'));
            // Read before selectFile() below, which overwrites the proposal.
            proposed = files->selectedFiles().value(0);
            // The report comes up once the file dialog is accepted, so its answer has to be
            // prepared before that.
            answerBox(s("OK"), &seen);
            files->selectFile(file);
            // accept() is protected in QFileDialog but public in QDialog. Calling it through the
            // base class is allowed, and since it is virtual, the file dialog's own version still
            // runs.
            static_cast<QDialog *>(files)->accept();
        });
        f.rightClick(id);
        QCOMPARE(caption, s("Export profile|Quorvantel profile (*.json)"));
        QCOMPARE(QFileInfo(proposed).fileName(), s("a_b_c_.json"));
        QTRY_COMPARE(seen.size(), 1);
        QCOMPARE(seen.constFirst(), s("Export profile | Saved. The file holds the scenes, prompts and workflow of "
                                      "\"a/b:c?\". Results and folders are not included."));
        QVERIFY(QFileInfo::exists(file));

        // Each round adds one row at the end. Round 1 leaves two rows with the import at index 1,
        // and round 2 leaves three with the import at index 2, so `round` serves as the index and
        // 1 + `round` as the count.
        for (int round = 1; round <= 2; ++round) {
            seen.clear();
            QString asked;
            // The file dialog first, then the report once it is closed.
            pickFileWhenAsked(file, &asked, [&] { answerBox(s("OK"), &seen); });
            QTest::mouseClick(f.sidebar().importButton(), Qt::LeftButton);
            QCOMPARE(asked, s("Import profile file|Quorvantel profile (*.json)"));
            QCOMPARE(seen, QStringList{s("Import profile | \"a/b:c?\" was imported with 3 scene(s). Choose an output "
                                         "folder on this PC, and check the workflow.")});
            QCOMPARE(f.sidebar().rowCount(), 1 + round);
            const QString imported = f.sidebar().idAt(round);
            QCOMPARE(f.sidebar().currentId(), imported);
            QCOMPARE(w.pageStack()->currentWidget(), f.page(imported));
            const Profile p = w.profileStore().copyOf(imported);
            // Importing does not reuse the exporting profile's id, so the original is neither
            // replaced nor merged with.
            QVERIFY(p.id != id);
            QCOMPARE(p.name, s("a/b:c?"));
            QCOMPARE(p.scenes.size(), 3);
            // The third scene stands for the content: its prompts must equal those of the profile
            // that was exported.
            QCOMPARE(p.scenes.at(2).prompts, f.h.store.copyOf(id).scenes.at(2).prompts);
            // The output folder and the connections do not travel with the file, which is why the
            // report asks for a folder on this PC.
            QVERIFY(p.outputFolder.isEmpty());
            QVERIFY(p.connections.isEmpty());
        }
        // The original and the two imports.
        QCOMPARE(onDisk().size(), 3);
    }

    void importRefusals_data()
    {
        QTest::addColumn<QByteArray>("content");
        // A size above zero is the length the file is stretched to. With -1 it stays as written.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        const QString notOurs = s("This file is not a Quorvantel profile.");
        QTest::newRow("no marker") << QByteArray(R"({"name": "Harbor", "scenes": []})") << qint64(-1) << notOurs;
        // The marker is present here, so the blank name alone must cause the refusal. The row
        // above is the reverse, with a good name and no marker.
        QTest::newRow("blank name") << QByteArray(R"({"quorvantelProfile": 1, "name": "  "})") << qint64(-1) << notOurs;
        QTest::newRow("no JSON") << QByteArray("not json") << qint64(-1) << notOurs;
        // The content would pass as a profile, so only the length can cause the refusal: 65 MiB is
        // 68,157,440 bytes, against a limit of 67,108,864.
        QTest::newRow("too large") << QByteArray(R"({"quorvantelProfile": 1, "name": "Big"})")
                                   << qint64(65) * 1024 * 1024
                                   << s("This file is larger than 64 MiB and cannot be a Quorvantel profile. Nothing "
                                        "was imported.");
    }
    void importRefusals()
    {
        QFETCH(QByteArray, content);
        QFETCH(qint64, size);
        QFETCH(QString, text);
        WindowFixture f;
        f.h.addProfile(s("Harbor"), 1);
        MainWindow &w = f.make();
        QTemporaryDir dir;
        const QString file = dir.filePath(s("profile.json"));
        QVERIFY(writeFile(file, content));
        if (size > 0)
            QVERIFY(QFile::resize(file, size)); // sparse: no disk is spent
        QStringList seen;
        answerBox(s("OK"), &seen);
        // Called with the path, which skips the file dialog. The one box to answer is the refusal.
        w.importProfile(file);
        QCOMPARE(seen, QStringList{s("Import profile | ") + text});
        // A refused file must leave no trace, neither a row in the sidebar nor an entry in the
        // profiles file.
        QCOMPARE(f.sidebar().rowCount(), 1);
        QCOMPARE(onDisk().size(), 1);
    }

    // A name from a file is shown as typed: in the sidebar, the strip and the boxes.
    void importedNamesStayPlainText()
    {
        WindowFixture f;
        f.h.addProfile(s("Harbor"), 1);
        MainWindow &w = f.show();
        QTemporaryDir dir;
        // Tags and an entity together: a label that took this for rich text would show bold
        // letters and a bare "&" instead of the name as written.
        const QString name = s("<img src=x><b>Bold</b> &amp;");
        const QString file = dir.filePath(s("profile.json"));
        QJsonObject json{{s("quorvantelProfile"), 1}, {s("name"), name}, {s("scenes"), QJsonArray()}};
        QVERIFY(writeFile(file, QJsonDocument(json).toJson()));
        QStringList seen;
        answerBox(s("OK"), &seen);
        w.importProfile(file);
        const QString id = f.sidebar().idAt(1);
        QCOMPARE(f.sidebar().entryFor(id)->name(), name);
        // The format is checked as well as the text, because a label returns its source text
        // unchanged even when it draws it as rich text.
        QCOMPARE(f.sidebar().entryFor(id)->nameLabel()->textFormat(), Qt::PlainText);
        // Called directly, so that the strip shows the imported profile now, without waiting for
        // another update.
        w.updateHeaderProgress();
        QCOMPARE(f.header().strip()->textLabel()->text(), s("Ready  \u00b7  ") + name);

        // Collects the format of each label in the close box that contains the name. The
        // comparison wants exactly one plain-text entry, so it also fails if the box does not show
        // the name at all.
        QList<Qt::TextFormat> formats;
        ModalAnswerer::whenShown([&](QWidget *box) {
            seen << textOf(box);
            for (QLabel *l : box->findChildren<QLabel *>()) {
                if (l->text().contains(name))
                    formats << l->textFormat();
            }
            // Cancel closes the box and leaves the profile in place.
            ModalAnswerer::click(box, s("Cancel"));
        });
        QTest::mouseClick(f.sidebar().entryFor(id)->closeButton(), Qt::LeftButton);
        QCOMPARE(formats, QList<Qt::TextFormat>{Qt::PlainText});
    }

    // The close cross: clear, delete (posted, and only while another profile is left), cancel.
    void closingAProfile()
    {
        WindowFixture f;
        const QString a = f.h.addProfile(s("Harbor"), 2);
        const QString b = f.h.addProfile(s("Forest"), 2);
        // Set before the window is made, so that it starts with the profile that is going to be
        // deleted, and the selection has to move to the other one afterwards.
        ProfileSettings::setLastProfile(a);
        MainWindow &w = f.show();
        // The same button is used for three clicks. That works because cancelling and clearing
        // leave the row in place, and only the last of the three removes it.
        QPushButton *cross = f.sidebar().entryFor(a)->closeButton();

        QStringList seen;
        ModalAnswerer::whenShown([&](QWidget *box) {
            seen << titleOf(box);
            QStringList captions;
            // Lists the captions of the box's choices, leaving out its own closing cross and
            // marking the default with an asterisk. "Clear project*" therefore also states which
            // button Enter would press.
            for (QPushButton *button : box->findChildren<QPushButton *>()) {
                if (button->objectName() != s("closeX"))
                    captions << button->text() + (button->isDefault() ? s("*") : QString());
            }
            seen << captions.join(s(","));
            ModalAnswerer::click(box, s("Cancel"));
        });
        QTest::mouseClick(cross, Qt::LeftButton);
        QCOMPARE(seen, (QStringList{s("Close profile"), s("Clear project*,Delete profile,Cancel")}));
        QCOMPARE(f.sidebar().rowCount(), 2);

        answerBox(s("Clear project"));
        QTest::mouseClick(cross, Qt::LeftButton);
        // Clearing empties the one profile and keeps its row. The other profile's two scenes show
        // that nothing else was touched.
        QCOMPARE(w.profileStore().copyOf(a).scenes.size(), 0);
        QCOMPARE(w.profileStore().copyOf(b).scenes.size(), 2);
        QCOMPARE(f.sidebar().rowCount(), 2);

        // Set after the clear, which forgets the run's memory itself.
        ProfileSettings::setRedoSince(a, QDateTime::currentDateTime());
        ProfileSettings::setFailedNames(a, {s("Scene 1")});
        ProfileSettings::setSchedule(a, QDateTime::currentDateTime().addDays(1));
        answerBox(s("Delete profile"));
        QTest::mouseClick(cross, Qt::LeftButton);
        // The removal is posted, so it happens after the click has returned, when events are
        // processed again. The checks below need it to be finished.
        QTRY_COMPARE(f.sidebar().rowCount(), 1);
        // The profile has to be gone from the sidebar, the pages, the store and the file alike.
        QCOMPARE(f.rowIds(), QStringList{b});
        QVERIFY(!f.page(a));
        QVERIFY(!w.profileStore().find(a));
        QCOMPARE(onDisk().size(), 1);
        QVERIFY(!ProfileSettings::redoSince(a).isValid());
        QVERIFY(!ProfileSettings::failedNames(a).isEmpty());
        QVERIFY(ProfileSettings::schedule(a).isValid());
        // The remaining profile takes over the selection, and the page stack follows it.
        QCOMPARE(f.sidebar().currentId(), b);
        QCOMPARE(w.pageStack()->currentWidget(), f.page(b));

        // The last one stays.
        seen.clear();
        // The first answer asks for the deletion and the second closes the refusal that follows.
        // Only the second is given the list, so a size of 1 counts the refusal alone.
        answerBox(s("Delete profile"), nullptr, [&] { answerBox(s("OK"), &seen); });
        QTest::mouseClick(f.sidebar().entryFor(b)->closeButton(), Qt::LeftButton);
        // The refusal may come up only after the click has returned, so it is waited for.
        QTRY_COMPARE(seen.size(), 1);
        QCOMPARE(seen.constFirst(), s("Delete profile | There must always be at least one profile. Add another "
                                      "profile first, or use Clear project to start fresh."));
        QCOMPARE(f.sidebar().rowCount(), 1);
    }

    // A running profile is neither cleared nor closed, nor removed by a removal posted earlier.
    void aBusyProfileStays()
    {
        WindowFixture f(1, 60000);
        const QString a = f.h.addProfile(s("Harbor"), 2);
        f.h.addProfile(s("Forest"), 1);
        MainWindow &w = f.show();
        f.startRun(a);
        QTRY_COMPARE(f.page(a)->runState(), ComfyRunner::Running);

        QStringList seen;
        // An answer serves one box, so each of the three attempts prepares its own. All of them
        // add to the same list, which keeps the refusals in the order they came.
        answerBox(s("OK"), &seen);
        QTest::mouseClick(f.sidebar().entryFor(a)->closeButton(), Qt::LeftButton);
        answerBox(s("OK"), &seen);
        chooseInMenu(s("Clear project..."));
        f.rightClick(a);
        answerBox(s("OK"), &seen);
        // The direct call takes the place of a removal that was posted while the profile was still
        // idle. The check made when the cross is clicked would come too early for that case, so
        // removeProfile() has to look at the run state again.
        w.removeProfile(a);
        // The three refusals share this beginning and differ only in the action named at the end.
        const QString busy = s("Generation is running | \"Harbor\" has a generation running. Stop it, or force stop "
                               "it, before ");
        QCOMPARE(seen, (QStringList{busy + s("closing the profile."), busy + s("clearing the project."),
                                    busy + s("closing the profile.")}));
        QCOMPARE(f.sidebar().rowCount(), 2);
        // None of the attempts may have changed anything, so both scenes are still there.
        QCOMPARE(w.profileStore().copyOf(a).scenes.size(), 2);
        f.page(a)->group()->stop();
        // Stopping takes a moment. A clear asked for before the profile is idle would be refused
        // again.
        QTRY_COMPARE(f.page(a)->runState(), ComfyRunner::Idle);

        // Idle again: the menu's clear asks first, with No as the default.
        seen.clear();
        chooseInMenu(s("Clear project..."));
        answerBox(s("No"), &seen);
        f.rightClick(a);
        QCOMPARE(seen, QStringList{s("Clear project | Clear \"Harbor\"? Scenes, prompts, images and log are removed. "
                                     "Generated files are kept.")});
        // "No" keeps both scenes. The same menu entry answered with "Yes" then empties the
        // project.
        QCOMPARE(w.profileStore().copyOf(a).scenes.size(), 2);
        chooseInMenu(s("Clear project..."));
        answerBox(s("Yes"));
        f.rightClick(a);
        QCOMPARE(w.profileStore().copyOf(a).scenes.size(), 0);
    }

    // The first start: a load problem is shown first, then the new-profile dialog; cancelled, the
    // user still ends with "My first project".
    void theFirstStart_data()
    {
        // With `damaged` set, a profiles file that cannot be parsed is put in place before the
        // window is made. An empty `name` means that the new-profile dialog is closed with its
        // cross.
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("cancelled") << false << QString() << QStringList{s("My first project")};
        QTest::newRow("named") << false << s("Harbor") << QStringList{s("Harbor")};
        QTest::newRow("damaged file, cancelled") << true << QString() << QStringList{s("My first project")};
    }
    void theFirstStart()
    {
        QFETCH(bool, damaged);
        QFETCH(QString, name);
        QFETCH(QStringList, rows);
        WindowFixture f;
        if (damaged)
            QVERIFY(writeFile(ProfileStore::storagePath(), "{ not json"));
        MainWindow &w = f.show();
        // No profile was added, so this counts as a first start, and a file that cannot be read
        // counts as one too.
        QVERIFY(w.isFirstStart());
        QStringList seen;
        // Prepares the answer to the new-profile dialog, whether right away or later from another
        // answer. It captures by reference, which works because the test's variables outlive the
        // popup call below.
        const auto dialog = [&] {
            if (name.isEmpty())
                ModalAnswerer::whenShown([&](QWidget *m) {
                    seen << (qobject_cast<AddProfileDialog *>(m) ? s("new-profile dialog") : titleOf(m));
                    ModalAnswerer::clickClose(m);
                });
            else
                fillNewProfileWhenShown(name, QString(), &seen);
        };
        // With a damaged file the problem box comes first, so the dialog's answer is prepared only
        // once that box has been dealt with. Otherwise the dialog is the first thing to appear.
        if (damaged)
            answerBox(s("OK"), &seen, dialog);
        else
            dialog();
        w.firstStartPopup();
        // Two boxes for the damaged file, the problem and then the dialog, and one for the other
        // rows.
        QCOMPARE(seen.size(), damaged ? 2 : 1);
        QCOMPARE(seen.last(), s("new-profile dialog"));
        if (damaged)
            QVERIFY(seen.constFirst().startsWith(s("Profiles | ")));
        // The popup ends the first start whether the dialog was saved or cancelled, since there is
        // a profile in both cases.
        QVERIFY(!w.isFirstStart());
        QCOMPARE(f.rowNames(), rows);
        QCOMPARE(f.sidebar().currentId(), f.sidebar().idAt(0));
        QCOMPARE(w.pageStack()->currentWidget(), f.page(f.sidebar().idAt(0)));

        // Only once; the load problem again at every start that meets it.
        seen.clear();
        // Only the problem box is prepared now, since a second new-profile dialog is not expected.
        if (damaged)
            answerBox(s("OK"), &seen);
        w.firstStartPopup();
        QCOMPARE(seen.size(), damaged ? 1 : 0);
        // The second call must not add another "My first project".
        QCOMPARE(f.sidebar().rowCount(), 1);
    }

    // Closing asks once the pages and the profiles file are saved; it is refused while a profile
    // runs, and says plainly when the file could not be written.
    void closingTheWindow()
    {
        WindowFixture f(1, 60000);
        const QString id = f.h.addProfile(s("Harbor"), 2);
        MainWindow &w = f.show();

        f.startRun(id);
        QTRY_COMPARE(f.page(id)->runState(), ComfyRunner::Running);
        QStringList seen;
        answerBox(s("OK"), &seen);
        // QWidget::close() returns false when the window refuses its close event, so this covers
        // the decision as well as the message.
        QVERIFY(!w.close());
        QCOMPARE(seen, QStringList{s("Generation is running | A profile is still generating. Stop it before closing "
                                     "the app.")});
        QVERIFY(w.isVisible());
        f.page(id)->group()->stop();
        // The run must be over before the next close, or the same refusal would come up instead of
        // the question.
        QTRY_COMPARE(f.page(id)->runState(), ComfyRunner::Idle);

        seen.clear();
        answerBox(s("Cancel"), &seen);
        QVERIFY(!w.close());
        QCOMPARE(seen, QStringList{s("Close Quorvantel | Everything is saved already. Close the app?")});
        QVERIFY(w.isVisible());

        // The profiles file cannot be replaced: no "saved already".
        const QString path = ProfileStore::storagePath();
        // Puts a folder where the profiles file was. The folder inside it keeps it from being
        // empty, so that saving cannot simply put a file in its place.
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path + s("/blocker")));
        seen.clear();
        answerBox(s("Cancel"), &seen);
        QVERIFY(!w.close());
        QCOMPARE(seen.size(), 1);
        // Both halves are checked: the claim that everything is saved must be gone, and the
        // question must still offer to close anyway.
        QVERIFY2(!seen.constFirst().contains(s("Everything is saved already")), qPrintable(seen.constFirst()));
        QVERIFY2(seen.constFirst().contains(s("Close it anyway?")), qPrintable(seen.constFirst()));
        // Clears the way again, so that the last close can write the profiles file.
        QVERIFY(QDir(path).removeRecursively());

        // Emptied first, so that the value found after closing can only have been stored by this
        // close.
        AppSettings::instance().setWindowGeometry({});
        answerBox(s("Close app"));
        QVERIFY(w.close());
        QVERIFY(!w.isVisible());
        QVERIFY(!AppSettings::instance().windowGeometry().isEmpty());
        // The file was deleted above, so finding the profile in it shows that closing wrote it
        // again.
        QCOMPARE(onDisk().size(), 1);
    }
};

QV_TEST_MAIN(TestMainWindowProfiles)
#include "tst_MainWindowProfiles.moc"
