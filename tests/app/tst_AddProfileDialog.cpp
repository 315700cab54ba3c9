/*
 * Tests the dialog that adds a profile: which workflows it offers, how a choice outlives a new
 * listing, and when it accepts. Each test starts from fresh temporary folders and an address that
 * nothing listens on; some then put a fake ComfyUI in its place. The address has to be set before
 * the dialog is made, because making it already starts the listing. Modal windows block their
 * caller, so the answer to one is armed before the call that opens it.
 */
#include "app/AddProfileDialog.h"
#include "model/AppSettings.h"
#include "support/FakeComfyUi.h"
#include "support/ModalAnswerer.h"
#include "support/ReservedPort.h"
#include "support/TestMain.h"
#include "workflow/ComfyWorkflowSource.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The status texts are compared word for word, so a change of wording in the dialog has to be made
// here too.
const char *const kNotReachable = "ComfyUI is not reachable. Start it, choose a file, or choose later.";
const char *const kListed = "Workflows saved in ComfyUI are in the list. You can change it later.";
const char *const kNoneSaved = "ComfyUI has no saved workflows yet. You can also choose a file, or choose later.";
const char *const kLooking = "Looking for the workflows saved in ComfyUI...";

// Nothing listens there until the test program ends (a port merely closed again may soon be
// another test's server).
QString closedUrl()
{
    // Made on first use and shared by all tests of the program, so the port stays reserved between
    // them.
    static const ReservedPort closed;
    return closed.url();
}

// A short write counts as a failure too. The default content is an empty JSON object, which is
// enough here because the tests check names and paths, not content.
bool writeFile(const QString &path, const QByteArray &data = "{}")
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The texts in combo box order, including the leading entry that stands for no choice.
QStringList entries(const AddProfileDialog &dialog)
{
    QStringList out;
    for (int i = 0; i < dialog.workflowCombo()->count(); ++i)
        out << dialog.workflowCombo()->itemText(i);
    return out;
}

// Waits for the dialog's one listing answer.
bool waitForListing(AddProfileDialog &dialog, int timeoutMs = 15000)
{
    auto *source = dialog.findChild<ComfyWorkflowSource *>();
    if (!source)
        return false;
    // The spy sees only signals sent after this line. Call this right after making the dialog,
    // before any event loop has run; an answer that has already come would be missed and the wait
    // would run into its timeout.
    QSignalSpy spy(source, &ComfyWorkflowSource::savedListed);
    return spy.wait(timeoutMs);
}

// Answers the next open-file dialog with `path`.
void pickFileWhenAsked(const QString &path, QString *caption = nullptr)
{
    ModalAnswerer::whenShown([path, caption](QWidget *modal) {
        auto *files = qobject_cast<QFileDialog *>(modal);
        // Any other window is dismissed, so the test goes on and fails at its next comparison
        // instead of hanging in a modal loop.
        if (!files) {
            ModalAnswerer::pressEscape(modal);
            return;
        }
        if (caption)
            *caption = files->windowTitle() + QLatin1Char('|') + files->nameFilters().join(QLatin1Char(';'));
        files->selectFile(path);
        static_cast<QDialog *>(files)->accept(); // its own accept() is protected
    });
}
} // namespace

// Qt Test runs each private slot as a test, except init(), which it calls before every test and
// every data row, and the "_data" slot, which supplies the rows.
class TestAddProfileDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Assigning a new folder deletes the previous one with its files, so nothing is carried
        // over from the test before.
        m_folder = std::make_unique<QTemporaryDir>();
        m_outside = std::make_unique<QTemporaryDir>();
        const QDir dir(m_folder->path());
        // Only A.json and b.json should be offered, in that order although b.json is written
        // first. The hidden file, the text file, the folder with a .json name and the file one
        // level deeper are there to be left out.
        QVERIFY(writeFile(dir.filePath(s("b.json"))));
        QVERIFY(writeFile(dir.filePath(s("A.json"))));
        QVERIFY(writeFile(dir.filePath(s(".hidden.json"))));
        QVERIFY(writeFile(dir.filePath(s("notes.txt"))));
        QVERIFY(dir.mkpath(s("folder.json")));
        QVERIFY(dir.mkpath(s("deeper")));
        QVERIFY(writeFile(dir.filePath(s("deeper/c.json"))));
        AppSettings::instance().setWorkflowsFolder(m_folder->path());
        // The default is a ComfyUI that cannot be reached. Tests that need a server replace this
        // address before they make their dialog.
        AppSettings::instance().setComfyUrl(closedUrl());
    }

    void withoutComfyTheFilesAreOffered()
    {
        AddProfileDialog dialog(nullptr);
        // No event loop has run yet, so this is the state before any answer: the files are listed
        // at once and do not wait for ComfyUI.
        QCOMPARE(dialog.statusLabel()->text(), s(kLooking));
        QCOMPARE(entries(dialog), (QStringList{s("Choose a workflow (optional now)"), s("A  (file)"), s("b  (file)")}));
        // A refused connection also ends in the savedListed signal, so the same wait serves for
        // success and failure.
        QVERIFY(waitForListing(dialog));
        QCOMPARE(dialog.statusLabel()->text(), s(kNotReachable));
        QCOMPARE(entries(dialog), (QStringList{s("Choose a workflow (optional now)"), s("A  (file)"), s("b  (file)")}));
        QCOMPARE(dialog.workflowCombo()->currentIndex(), 0);
        QVERIFY(dialog.workflowFile().isEmpty());
        QVERIFY(dialog.comfyWorkflow().isEmpty());
        // Index 0 is the entry for no choice and 1 is A, so 2 is b.json. A chosen file fills
        // workflowFile() and leaves comfyWorkflow() empty; a workflow saved in ComfyUI does the
        // reverse.
        dialog.workflowCombo()->setCurrentIndex(2);
        QCOMPARE(dialog.workflowFile(), QDir(m_folder->path()).absoluteFilePath(s("b.json")));
        QVERIFY(dialog.comfyWorkflow().isEmpty());
    }

    void savedWorkflowsComeBeforeTheFiles()
    {
        FakeComfyUi comfy;
        // The names cover three cases: a subfolder stays part of the label, the extension is cut
        // whatever its case, and a file that is not JSON is left out. Landscape is added second
        // but has to be listed first.
        comfy.addWorkflow(s("sub/portrait.json"), "{}");
        comfy.addWorkflow(s("Landscape.JSON"), "{}");
        comfy.addWorkflow(s("notes.txt"), "x");
        AppSettings::instance().setComfyUrl(comfy.url());
        AddProfileDialog dialog(nullptr);
        QVERIFY(waitForListing(dialog));
        QCOMPARE(dialog.statusLabel()->text(), s(kListed));
        QCOMPARE(entries(dialog), (QStringList{s("Choose a workflow (optional now)"), s("Landscape  (in ComfyUI)"),
                                               s("sub/portrait  (in ComfyUI)"), s("A  (file)"), s("b  (file)")}));
        dialog.workflowCombo()->setCurrentIndex(2);
        // The value is the path as ComfyUI stores it, with its extension, and not the label shown
        // in the list.
        QCOMPARE(dialog.comfyWorkflow(), s("sub/portrait.json"));
        QVERIFY(dialog.workflowFile().isEmpty());
    }

    void anEmptyListSaysSo()
    {
        FakeComfyUi comfy;
        AppSettings::instance().setComfyUrl(comfy.url());
        AddProfileDialog dialog(nullptr);
        QVERIFY(waitForListing(dialog));
        QCOMPARE(dialog.statusLabel()->text(), s(kNoneSaved));
        // The entry for no choice plus the two files of the folder.
        QCOMPARE(dialog.workflowCombo()->count(), 3);
    }

    void aFailedListingKeepsTheEarlierOne()
    {
        AddProfileDialog dialog(nullptr);
        // The real listing has to be over first; otherwise its late answer could change the list
        // between the direct fills below.
        QVERIFY(waitForListing(dialog));
        SavedWorkflow saved;
        saved.path = s("kept.json");
        // The second argument tells whether the listing succeeded. Saved workflows come before the
        // files, so this one is at index 1.
        dialog.fillWorkflows({saved}, true);
        dialog.workflowCombo()->setCurrentIndex(1);
        // An empty list from a failed listing means "unknown", not "none": only the status
        // changes, while the entry and its selection stay.
        dialog.fillWorkflows({}, false);
        QCOMPARE(dialog.statusLabel()->text(), s(kNotReachable));
        QCOMPARE(dialog.workflowCombo()->itemText(1), s("kept  (in ComfyUI)"));
        QCOMPARE(dialog.comfyWorkflow(), s("kept.json"));
        // A good answer replaces it, also with nothing: the choice then falls back.
        dialog.fillWorkflows({}, true);
        QCOMPARE(dialog.statusLabel()->text(), s(kNoneSaved));
        QCOMPARE(dialog.workflowCombo()->currentIndex(), 0);
    }

    void browseSelectsOrAddsTheFile()
    {
        AddProfileDialog dialog(nullptr);
        QVERIFY(waitForListing(dialog));
        const QString inside = QDir(m_folder->path()).absoluteFilePath(s("b.json"));
        QString asked;
        pickFileWhenAsked(inside, &asked);
        dialog.browseWorkflow();
        QCOMPARE(asked, s("Choose workflow (API JSON)|ComfyUI workflow (*.json)"));
        // The file is already listed as part of the folder, so its entry is selected and the count
        // stays at 3.
        QCOMPARE(dialog.workflowCombo()->count(), 3);
        QCOMPARE(dialog.workflowFile(), inside);

        const QString outside = QDir(m_outside->path()).absoluteFilePath(s("mine.json"));
        QVERIFY(writeFile(outside));
        pickFileWhenAsked(outside);
        dialog.browseWorkflow();
        // A file from elsewhere becomes a fourth entry, labelled with its plain file name.
        QCOMPARE(dialog.workflowCombo()->count(), 4);
        QCOMPARE(dialog.workflowCombo()->currentText(), s("mine.json"));
        QCOMPARE(dialog.workflowFile(), outside);
        QVERIFY(dialog.comfyWorkflow().isEmpty());

        // Picking it again selects the entry that is there.
        dialog.workflowCombo()->setCurrentIndex(0);
        // The choice was moved to index 0 just before, so the path checked below can only come
        // from this pick.
        pickFileWhenAsked(outside);
        dialog.browseWorkflow();
        QCOMPARE(dialog.workflowCombo()->count(), 4);
        QCOMPARE(dialog.workflowFile(), outside);
    }

    // The listing answers late (ComfyUI is slow); a file picked meanwhile must stay chosen.
    void aPickedFileSurvivesALateListing()
    {
        FakeComfyUi comfy;
        comfy.addWorkflow(s("late.json"), "{}");
        comfy.script("GET", s("/userdata"), FakeComfyUi::Response::delayed(4000));
        AppSettings::instance().setComfyUrl(comfy.url());
        AddProfileDialog dialog(nullptr);
        auto *source = dialog.findChild<ComfyWorkflowSource *>();
        QVERIFY(source);
        // The spy is made before browsing, because the file dialog runs an event loop in which the
        // answer could already arrive.
        QSignalSpy listed(source, &ComfyWorkflowSource::savedListed);
        // Once the server has the request, the listing is surely under way and its answer is held
        // back for the 4000 ms set above.
        QVERIFY(comfy.waitForRequest("GET", s("/userdata")));

        const QString outside = QDir(m_outside->path()).absoluteFilePath(s("mine.json"));
        QVERIFY(writeFile(outside));
        pickFileWhenAsked(outside);
        dialog.browseWorkflow();
        QVERIFY2(listed.isEmpty(), "the listing came before the pick; the case needs it later");
        QCOMPARE(dialog.workflowFile(), outside);

        // The limit is well above the delay of the answer, so a slow machine does not fail the
        // test.
        QVERIFY(listed.wait(15000));
        QCOMPARE(dialog.statusLabel()->text(), s(kListed));
        // The refill puts the saved workflow before the files and keeps the picked file at the
        // end, although it belongs to neither source.
        QCOMPARE(entries(dialog), (QStringList{s("Choose a workflow (optional now)"), s("late  (in ComfyUI)"),
                                               s("A  (file)"), s("b  (file)"), s("mine.json")}));
        QCOMPARE(dialog.workflowCombo()->currentText(), s("mine.json"));
        QCOMPARE(dialog.workflowFile(), outside);
    }

    // Without a server in between, the same for every refill.
    void choicesSurviveARefill_data()
    {
        QTest::addColumn<QString>("pick"); // "first", "folder" or "picked"
        QTest::newRow("the first entry") << s("first");
        QTest::newRow("a file of the folder") << s("folder");
        QTest::newRow("a file picked elsewhere") << s("picked");
    }
    void choicesSurviveARefill()
    {
        QFETCH(QString, pick);
        AddProfileDialog dialog(nullptr);
        // Stays empty for the first entry, which has no file.
        QString expected;
        if (pick == QLatin1String("folder")) {
            dialog.workflowCombo()->setCurrentIndex(1);
            expected = QDir(m_folder->path()).absoluteFilePath(s("A.json"));
        } else if (pick == QLatin1String("picked")) {
            expected = QDir(m_outside->path()).absoluteFilePath(s("mine.json"));
            QVERIFY(writeFile(expected));
            pickFileWhenAsked(expected);
            dialog.browseWorkflow();
        }
        SavedWorkflow saved;
        saved.path = s("x.json");
        // The first fill inserts x at index 1 and moves A.json from 1 to 2, so a choice kept by
        // index alone would end up on the wrong entry. The failed and the repeated fill must not
        // move it either.
        for (bool ok : {true, false, true}) {
            dialog.fillWorkflows({saved}, ok);
            QCOMPARE(dialog.workflowFile(), expected);
        }
    }

    void saveNeedsAName()
    {
        AddProfileDialog dialog(nullptr);
        QVERIFY(!dialog.saveButton()->isEnabled());
        QCOMPARE(dialog.saveButton()->objectName(), s("primary"));
        QCOMPARE(dialog.nameEdit()->placeholderText(), s("For example: Harbor run"));
        // Spaces alone do not make a name.
        QTest::keyClicks(dialog.nameEdit(), s("   "));
        QVERIFY(!dialog.saveButton()->isEnabled());
        // The field now holds "   Harbor  ", as the keys are added to the spaces typed before;
        // profileName() returns it trimmed at both ends.
        QTest::keyClicks(dialog.nameEdit(), s("Harbor  "));
        QVERIFY(dialog.saveButton()->isEnabled());
        QCOMPARE(dialog.profileName(), s("Harbor"));
        dialog.nameEdit()->clear();
        QVERIFY(!dialog.saveButton()->isEnabled());
    }

    void saveAcceptsAndTheCrossRejects()
    {
        {
            AddProfileDialog dialog(nullptr);
            dialog.nameEdit()->setText(s("Cats"));
            ModalAnswerer::clickWhenShown(s("Save"));
            QCOMPARE(dialog.exec(), int(QDialog::Accepted));
            QCOMPARE(dialog.profileName(), s("Cats"));
            // An empty import path is what tells a plain save from an import, since both end as
            // accepted.
            QVERIFY(dialog.importPath().isEmpty());
        }
        {
            AddProfileDialog dialog(nullptr);
            dialog.nameEdit()->setText(s("Cats"));
            ModalAnswerer::closeWhenShown();
            QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        }
    }

    void anImportFileAcceptsWithoutAName()
    {
        const QString file = QDir(m_outside->path()).absoluteFilePath(s("exported.json"));
        QVERIFY(writeFile(file));
        AddProfileDialog dialog(nullptr);
        QString asked;
        ModalAnswerer::whenShown([&asked, file](QWidget *modal) {
            // The answer to the file dialog is armed before the click, because the click opens
            // that dialog and may not return until it is closed.
            pickFileWhenAsked(file, &asked);
            QVERIFY(ModalAnswerer::click(modal, s("Import profile file...")));
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(asked, s("Import profile file|Quorvantel profile (*.json)"));
        QCOMPARE(dialog.importPath(), file);
        // The dialog accepts although Save would still be disabled without a name; the caller gets
        // the import path instead.
        QVERIFY(dialog.profileName().isEmpty());
    }

    void cancellingTheFileDialogsChangesNothing()
    {
        AddProfileDialog dialog(nullptr);
        dialog.workflowCombo()->setCurrentIndex(1);
        ModalAnswerer::escapeWhenShown();
        dialog.browseWorkflow();
        // Neither the selection nor the number of entries may change, so a cancelled dialog does
        // not fall back to the first entry.
        QCOMPARE(dialog.workflowCombo()->currentIndex(), 1);
        QCOMPARE(dialog.workflowCombo()->count(), 3);
    }

private:
    // The workflows folder given to the settings, whose files the dialog lists by itself.
    std::unique_ptr<QTemporaryDir> m_folder;
    // A place the dialog does not list, for files that have to be picked by hand.
    std::unique_ptr<QTemporaryDir> m_outside;
};

// The moc output is included below because a Q_OBJECT class declared in a source file needs its
// generated code in the same unit.
QV_TEST_MAIN(TestAddProfileDialog)
#include "tst_AddProfileDialog.moc"
