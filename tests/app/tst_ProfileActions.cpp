/*
 * Runs ProfileActions against the store of a page harness and compares the messages it returns,
 * and often the profiles file as re-read from disk, with exact expectations. A typical test adds a
 * profile through the harness, builds a short-lived ProfileActions on that store, calls one action
 * and checks both the answer and what was left behind. Refused or failed actions are also checked
 * for having changed nothing. Harness and temporary folder are rebuilt around every test, so
 * expected counts and list positions start from the same state each time.
 */
#include "app/ProfileActions.h"
#include "model/ProfileSettings.h"
#include "model/ProfileStore.h"
#include "support/FileSizeLimit.h"
#include "support/PageHarness.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <memory>

// Lets the enum travel inside a QVariant, which is how addColumn and QFETCH pass row values. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(ProfileActions::Removal)

namespace {
using Message = ProfileActions::Message;

// Decoding as UTF-8 keeps literals such as "Ünïcödé" intact whatever the system locale is.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// A file that cannot be opened gives the same empty array as an empty file, so compare the result
// with non-empty content only.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces earlier content and counts a short write as failure. The file is closed on return, so
// an action can open it at once.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Hidden entries are included so that a leftover temporary file cannot go unnoticed, and sorting
// by name makes the list comparable as a whole.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// What the profiles file holds now, read by a second store.
QList<Profile> onDisk()
{
    // A change that reached only the memory of the harness's store would not show up here.
    ProfileStore fresh;
    fresh.load();
    return fresh.profiles;
}
} // namespace

// Qt Test finds the tests as private slots. A slot ending in _data supplies the rows for the slot
// of the same name without that ending.
class TestProfileActions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Called before each data row as well as each plain test, so a row never sees profiles or
    // files of the row before it.
    void init()
    {
        m_world = std::make_unique<PageHarness>(0);
        m_files = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        m_world.reset();
        m_files.reset();
    }

    // The workflow comes either as a file path or as a saved name, and the one not given stays
    // empty. The name fills both name and projectName, and using it twice still yields two ids.
    void addTakesTheDialogsAnswers()
    {
        ProfileActions actions(&m_world->store);
        const Profile withFile = actions.add(s("Cats"), s("/wf/cats.json"), QString());
        const Profile withSaved = actions.add(s("Cats"), QString(), s("sub/dogs.json"));
        QVERIFY(withFile.id != withSaved.id);
        const QList<Profile> stored = onDisk();
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored.at(0).name, s("Cats"));
        QCOMPARE(stored.at(0).projectName, s("Cats"));
        QCOMPARE(stored.at(0).workflowFile, s("/wf/cats.json"));
        QVERIFY(stored.at(0).comfyWorkflow.isEmpty());
        QCOMPARE(stored.at(1).comfyWorkflow, s("sub/dogs.json"));
        QVERIFY(stored.at(1).workflowFile.isEmpty());
        QCOMPARE(withSaved.comfyWorkflow, s("sub/dogs.json"));
    }

    void exportThenImportRoundTrips()
    {
        // The picture only has to exist: three bytes of text are enough for its path to survive
        // the import below.
        const QString picture = m_files->filePath(s("here.png"));
        QVERIFY(writeFile(picture, "png"));
        const QString id = m_world->addProfile(s("Harbor"), 3);
        Profile original = m_world->store.copyOf(id);
        // The pictures cover four cases: a file that exists, a missing main picture, an empty
        // extra slot and a missing extra picture. Only the two missing ones count, hence "2
        // picture(s)" in the import message.
        original.scenes[0].image = picture;
        original.scenes[1].image = s("E:/other pc/boat.png");
        original.scenes[2].more = {QString(), s("/nowhere/gull.webp")};
        original.promptOverride =
            QJsonDocument::fromJson(R"({"image":{"positive":[{"node":"6","input":"text"}]}})").object();
        // The edits above were made to a local copy, so the export would not contain them without
        // this update.
        m_world->store.update(original);

        ProfileActions actions(&m_world->store);
        const QString file = m_files->filePath(ProfileActions::exportFileName(original.name));
        const Message exported = actions.exportProfile(id, file);
        QCOMPARE(exported.kind, Message::Information);
        QCOMPARE(exported.title, s("Export profile"));
        QCOMPARE(exported.text, s("Saved. The file holds the scenes, prompts and workflow of \"Harbor\". Results and "
                                  "folders are not included."));

        // Importing into the store that still holds the original shows that the import adds a
        // profile with its own id instead of overwriting the first.
        const ProfileActions::Added added = actions.importFile(file);
        QVERIFY(added.ok);
        QCOMPARE(added.message.kind, Message::Information);
        QCOMPARE(added.message.title, s("Import profile"));
        QCOMPARE(added.message.text,
                 s("\"Harbor\" was imported with 3 scene(s). Choose an output folder on this PC, and check the "
                   "workflow.\n\n2 picture(s) must be chosen again: their files are not on this PC."));

        const Profile imported = m_world->store.copyOf(added.profile.id);
        QVERIFY(imported.id != id);
        QCOMPARE(imported.name, original.name);
        QCOMPARE(imported.projectName, original.projectName);
        QCOMPARE(imported.workflowGraph, original.workflowGraph);
        QCOMPARE(imported.promptOverride, original.promptOverride);
        QCOMPARE(imported.scenes.size(), 3);
        QCOMPARE(imported.scenes.at(0).image, picture);
        QVERIFY(imported.scenes.at(1).image.isEmpty());
        // A missing extra picture is blanked in place, not removed: two entries went in and two
        // come out, so positions in the list are kept.
        QCOMPARE(imported.scenes.at(2).more, (QStringList{QString(), QString()}));
        QCOMPARE(imported.scenes.at(0).prompts, original.scenes.at(0).prompts);
        // Folders, the workflow file, the PCs and the run options stay at their defaults.
        const Profile defaults;
        QVERIFY(imported.outputFolder.isEmpty());
        QVERIFY(imported.resultsFolder.isEmpty());
        QVERIFY(imported.workflowFile.isEmpty());
        QCOMPARE(imported.connections, defaults.connections);
        QCOMPARE(imported.allowHelp, defaults.allowHelp);
        QCOMPARE(imported.redoMode, defaults.redoMode);
        // In the profiles file as well, beside the original.
        QCOMPARE(onDisk().size(), 2);
        // Index 1 also fixes the order: an import goes after the profiles already there.
        QCOMPARE(onDisk().at(1).id, imported.id);
    }

    // Identity is given at import, not read from the file, and equal names are allowed to stand
    // side by side.
    void importingTwiceGivesTwoProfiles()
    {
        ProfileActions actions(&m_world->store);
        const QString file = m_files->filePath(s("same.json"));
        QVERIFY(writeFile(file, R"({"quorvantelProfile":1,"name":"Same","scenes":[{"name":"a"}]})"));
        const ProfileActions::Added first = actions.importFile(file);
        const ProfileActions::Added second = actions.importFile(file);
        QVERIFY(first.ok && second.ok);
        QVERIFY(first.profile.id != second.profile.id);
        QCOMPARE(first.profile.name, second.profile.name);
        QCOMPARE(m_world->store.profiles.size(), 2);
    }

    // A name is shown as it is in the file, placeholders and all.
    void importedNamesStayAsTyped()
    {
        ProfileActions actions(&m_world->store);
        const QString file = m_files->filePath(s("odd.json"));
        // The name holds the very markers QString::arg replaces. If name and count were filled in
        // by two chained arg calls, the second would put the 2 into the name, giving "50%2 2". The
        // two empty scene objects still count as scenes, and with no pictures the closing
        // paragraph is left out.
        QVERIFY(writeFile(file, R"({"quorvantelProfile":1,"name":"<b>50%2 %1</b>","scenes":[{},{}]})"));
        const ProfileActions::Added added = actions.importFile(file);
        QVERIFY(added.ok);
        QCOMPARE(added.message.text, s("\"<b>50%2 %1</b>\" was imported with 2 scene(s). Choose an output folder on "
                                       "this PC, and check the workflow."));
    }

    void refusedImports_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: a file too large
        QTest::addColumn<QString>("text");
        const QString notProfile = s("This file is not a Quorvantel profile.");
        // Three different defects share one message: a missing marker, a name of spaces despite a
        // good marker, and text that contains the marker word but is not JSON.
        QTest::newRow("no marker") << QByteArray(R"({"name":"A"})") << notProfile;
        QTest::newRow("blank name") << QByteArray(R"({"quorvantelProfile":1,"name":" "})") << notProfile;
        QTest::newRow("not JSON") << QByteArray("quorvantelProfile") << notProfile;
        QTest::newRow("too large") << QByteArray()
                                   << s("This file is larger than 64 MiB and cannot be a Quorvantel profile. Nothing "
                                        "was imported.");
    }
    // A refusal must leave the store as it was, so a profile is added first and must be the only
    // one afterwards.
    void refusedImports()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, text);
        const QString existing = m_world->addProfile(s("Kept"), 1);
        const QString file = m_files->filePath(s("in.json"));
        if (content.isEmpty()) {
            QVERIFY(writeFile(file, R"({"quorvantelProfile":1,"name":"Big"})"));
            QFile big(file);
            // ReadWrite keeps the profile text at the start, where WriteOnly would empty the file.
            // The new size is 67,108,865 bytes, one over 64 MiB. Expecting the size message rather
            // than the "not a profile" one shows that size is judged ahead of content.
            QVERIFY(big.open(QIODevice::ReadWrite) && big.resize(qint64(64) * 1024 * 1024 + 1));
        } else {
            QVERIFY(writeFile(file, content));
        }
        ProfileActions actions(&m_world->store);
        const ProfileActions::Added added = actions.importFile(file);
        QVERIFY(!added.ok);
        QCOMPARE(added.message.kind, Message::Warning);
        QCOMPARE(added.message.title, s("Import profile"));
        QCOMPARE(added.message.text, text);
        QCOMPARE(m_world->store.profiles.size(), 1);
        QCOMPARE(m_world->store.profiles.at(0).id, existing);
    }

    void exportFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << s("Harbor run") << s("Harbor run.json");
        // Each forbidden character becomes one underscore, with no merging: "a/b:c?" has three of
        // them and turns into "a_b_c_".
        QTest::newRow("a path and a question") << s("a/b:c?") << s("a_b_c_.json");
        // These are the nine printable characters Windows does not accept in file names, so the
        // result is nine underscores plus the extension.
        QTest::newRow("all nine") << s("\\/:*?\"<>|") << s("_________.json");
        QTest::newRow("others stay") << s("Ünïcödé & co. (2)") << s("Ünïcödé & co. (2).json");
    }
    void exportFileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        QCOMPARE(ProfileActions::exportFileName(name), file);
    }

    // The export replaces the target only once the new file is complete.
    void aFailedExportKeepsTheOldFile()
    {
        // Fifty scenes make the export far larger than the limit of 200 set below, so writing
        // starts but cannot finish.
        const QString id = m_world->addProfile(s("Harbor"), 50);
        const QString file = m_files->filePath(s("Harbor.json"));
        QVERIFY(writeFile(file, "the export of yesterday"));
        ProfileActions actions(&m_world->store);
        Message message;
        {
            // The limit lasts as long as this object, so the inner block ends it before the checks
            // and the second export. The message is declared outside to outlive it.
            const FileSizeLimit full(200); // the device fills up part-way
            message = actions.exportProfile(id, file);
        }
        QCOMPARE(message.kind, Message::Warning);
        QCOMPARE(message.title, s("Export profile"));
        QCOMPARE(message.text, s("The file could not be written:\n") + QDir::toNativeSeparators(file));
        QCOMPARE(readFile(file), QByteArray("the export of yesterday"));
        // The old file must be the only entry, which means the half-written data was cleared away
        // too.
        QCOMPARE(entriesOf(m_files->path()), QStringList{s("Harbor.json")});

        // With room again the same export goes through.
        QCOMPARE(actions.exportProfile(id, file).kind, Message::Information);
        // The space after the colon belongs to the indented JSON form. Compact output would write
        // ":1" and fail this check.
        QVERIFY(readFile(file).contains("\"quorvantelProfile\": 1"));
    }

    void exportIntoAFolderFails()
    {
        const QString id = m_world->addProfile(s("Harbor"), 1);
        const QString taken = m_files->filePath(s("taken.json"));
        // Creates a folder with the name of the target file and another folder within it, so the
        // target cannot be replaced by a file, and any damage to its contents would show.
        QVERIFY(QDir().mkpath(taken + s("/inside")));
        ProfileActions actions(&m_world->store);
        const Message message = actions.exportProfile(id, taken);
        QCOMPARE(message.kind, Message::Warning);
        QCOMPARE(message.text, s("The file could not be written:\n") + QDir::toNativeSeparators(taken));
        QVERIFY(QFileInfo(taken + s("/inside")).isDir());
        // An unknown id is not reported as an error: the message kind is None, and no file is
        // created.
        QCOMPARE(actions.exportProfile(s("no such id"), m_files->filePath(s("x.json"))).kind, Message::None);
        QVERIFY(!QFile::exists(m_files->filePath(s("x.json"))));
    }

    void rename_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("stored"); // empty: nothing changes
        QTest::newRow("new name") << s("Sea run") << s("Sea run");
        // Only the ends are trimmed: the two leading spaces, the trailing space and the tab go,
        // while the space between the words stays.
        QTest::newRow("trimmed") << s("  Sea run \t") << s("Sea run");
        QTest::newRow("blank") << s("   ") << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("markup stays text") << s("<b>x</b>") << s("<b>x</b>");
    }
    void rename()
    {
        QFETCH(QString, answer);
        QFETCH(QString, stored);
        const QString id = m_world->addProfile(s("Harbor"), 1);
        // Renaming touches the profile's name alone, so the project name is noted beforehand and
        // compared at the end.
        const QString projectBefore = m_world->store.copyOf(id).projectName;
        ProfileActions actions(&m_world->store);
        const std::optional<QString> renamed = actions.rename(id, answer);
        // The optional tells the caller whether anything changed, and its value is the trimmed
        // name as stored, not the raw answer.
        QCOMPARE(renamed.has_value(), !stored.isEmpty());
        const Profile after = onDisk().at(0);
        QCOMPARE(after.name, stored.isEmpty() ? s("Harbor") : stored);
        if (renamed)
            QCOMPARE(*renamed, stored);
        QCOMPARE(after.projectName, projectBefore);
        QVERIFY(!actions.rename(s("no such id"), s("x")));
    }

    // The rows fix the order of the checks: Gone wins over Busy, and Busy wins over IsLast. For
    // example, a known, busy profile in the last row gives Busy, while an unknown id gives Gone
    // even when busy is true.
    void removalIsCheckedWhenItRuns_data()
    {
        QTest::addColumn<bool>("known");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("rows");
        QTest::addColumn<ProfileActions::Removal>("expected");
        using R = ProfileActions::Removal;
        QTest::newRow("free, two rows") << true << false << 2 << R::Remove;
        QTest::newRow("a run started since the question") << true << true << 2 << R::Busy;
        QTest::newRow("the other one went meanwhile") << true << false << 1 << R::IsLast;
        QTest::newRow("busy and last") << true << true << 1 << R::Busy;
        QTest::newRow("gone already") << false << false << 2 << R::Gone;
        QTest::newRow("gone, and a page still says busy") << false << true << 2 << R::Gone;
    }
    void removalIsCheckedWhenItRuns()
    {
        QFETCH(bool, known);
        QFETCH(bool, busy);
        QFETCH(int, rows);
        QFETCH(ProfileActions::Removal, expected);
        const QString id = m_world->addProfile(s("Harbor"), 1);
        m_world->addProfile(s("Other"), 1);
        ProfileActions actions(&m_world->store);
        // The row count is taken from the caller, not from the store: with rows at 1 the answer is
        // IsLast although the store holds two profiles here.
        QCOMPARE(actions.checkRemoval(known ? id : s("gone"), busy, rows), expected);
    }

    // Settings are kept per profile id, apart from the profiles file. Removal clears the redo time
    // of that id, while its schedule and failed names stay readable.
    void removeTakesTheRedoTimeOnly()
    {
        const QString id = m_world->addProfile(s("Harbor"), 1);
        const QString other = m_world->addProfile(s("Other"), 1);
        const QDateTime when = QDateTime::currentDateTime().addDays(1);
        ProfileSettings::setSchedule(id, when);
        ProfileSettings::setRedoSince(id, when);
        ProfileSettings::setFailedNames(id, {s("Scene 1")});
        // The second profile gets a redo time as well, to prove that removal clears it for one id
        // and not for all.
        ProfileSettings::setRedoSince(other, when);
        // The temporary object ends with this statement, so remove has to save the store itself
        // for the disk check that follows.
        ProfileActions(&m_world->store).remove(id);
        QCOMPARE(onDisk().size(), 1);
        QCOMPARE(onDisk().at(0).id, other);
        QVERIFY(!ProfileSettings::redoSince(id).isValid());
        QVERIFY(ProfileSettings::schedule(id).isValid());
        QCOMPARE(ProfileSettings::failedNames(id), QSet<QString>{s("Scene 1")});
        QVERIFY(ProfileSettings::redoSince(other).isValid());
    }

    // The returned optional doubles as the signal that a profile was created: it is filled on the
    // first call and empty on the second, which adds nothing.
    void firstStartLeavesOneProfile()
    {
        ProfileActions actions(&m_world->store);
        const std::optional<Profile> first = actions.ensureFirstProfile();
        QVERIFY(first);
        QCOMPARE(first->name, s("My first project"));
        QVERIFY(first->workflowFile.isEmpty());
        QCOMPARE(onDisk().size(), 1);
        QCOMPARE(onDisk().at(0).id, first->id);
        // Only while the store is empty.
        QVERIFY(!actions.ensureFirstProfile());
        QCOMPARE(onDisk().size(), 1);
    }

    void aLoadProblemIsShownAtStart()
    {
        ProfileActions clean(&m_world->store);
        QCOMPARE(clean.loadNotice().kind, Message::None);
        // Overwrites the storage file directly. The harness's store has already been set up and
        // does not notice, so a separate store must load the damaged text to get a notice.
        QVERIFY(writeFile(ProfileStore::storagePath(), "{ damaged"));
        ProfileStore damaged;
        damaged.load();
        QVERIFY(!damaged.notice.isEmpty());
        const Message notice = ProfileActions(&damaged).loadNotice();
        QCOMPARE(notice.kind, Message::Warning);
        QCOMPARE(notice.title, s("Profiles"));
        // The notice is passed on word for word; ProfileActions adds only the kind and the title.
        QCOMPARE(notice.text, damaged.notice);
    }

    // The name carries both markup and a placeholder, and each text must contain it unchanged.
    // Since nothing is escaped, a widget has to show these texts as plain text for the name to
    // appear as typed.
    void boxTextsShowTheNameAsTyped()
    {
        const QString name = s("<i>%1</i>");
        QCOMPARE(ProfileActions::busyCloseText(name),
                 s("\"<i>%1</i>\" has a generation running. Stop it, or force stop it, before closing the profile."));
        QCOMPARE(ProfileActions::busyClearText(name),
                 s("\"<i>%1</i>\" has a generation running. Stop it, or force stop it, before clearing the project."));
        QCOMPARE(ProfileActions::closeChoiceText(name),
                 s("What do you want to do with \"<i>%1</i>\"?\n\nClear project: removes scenes, prompts, images and "
                   "log.\nDelete profile: removes it from the list.\n\nGenerated files are always kept."));
        QCOMPARE(ProfileActions::clearQuestionText(name),
                 s("Clear \"<i>%1</i>\"? Scenes, prompts, images and log are removed. Generated files are kept."));
        QCOMPARE(ProfileActions::busyTitle(), s("Generation is running"));
    }

private:
    // Owns the store that the tests hand to ProfileActions by pointer. Those objects are locals of
    // the test functions, so they are gone before cleanup destroys the store.
    std::unique_ptr<PageHarness> m_world;
    // Holds the import and export files, and deletes the folder with its contents when reset.
    std::unique_ptr<QTemporaryDir> m_files;
};

// The test class is declared in a .cpp file, so the moc output for Q_OBJECT has to be included
// here, after the class definition.
QV_TEST_MAIN(TestProfileActions)
#include "tst_ProfileActions.moc"
