/*
 * Checks how a profile file is read in: which picture paths count as usable, how unusable ones are
 * emptied, and which files are refused with which outcome. The path and slot tests share one
 * temporary folder, filled once before the first test, while each refusal row builds its input in
 * a folder of its own. Those rows carry only a short word, and the test function turns it into a
 * file. A word without a branch there leaves no file at all, which is how the "missing" row works.
 */
#include "app/ProfileImport.h"
#include "model/ProfileExport.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>

// Lets an outcome travel through a test data column, which keeps its values as QVariant.
Q_DECLARE_METATYPE(ProfileImport::Outcome)

namespace {
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Creates or overwrites the file and is true only when write() took every byte. The local QFile
// closes on return, so the data is written out before the caller goes on.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A marked profile as JSON. "scenes" is written even when the list is empty; the hand-written row
// with the old marker leaves it out and is still read as Ok.
QByteArray exportBytes(const QString &name, const QJsonArray &scenes = {})
{
    QJsonObject o{{s("quorvantelProfile"), 1}, {s("name"), name}, {s("scenes"), scenes}};
    return QJsonDocument(o).toJson();
}
} // namespace

class TestProfileImport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QDir d(m_dir.path());
        QVERIFY(writeFile(d.filePath(s("cat.png")), "png"));
        QVERIFY(writeFile(d.filePath(s("DOG.JPG")), "jpg"));
        QVERIFY(writeFile(d.filePath(s("notes.txt")), "txt"));
        QVERIFY(writeFile(d.filePath(s("no suffix")), "x"));
        // A folder named like a picture shows that the suffix alone does not decide.
        QVERIFY(d.mkpath(s("folder.png")));
        QVERIFY(QFile::link(d.filePath(s("cat.png")), d.filePath(s("link.png"))));
        QVERIFY(QFile::link(d.filePath(s("folder.png")), d.filePath(s("dirlink.webp"))));
        // The link is created although its target does not exist. Nothing ever creates gone.png,
        // so the "missing" row can use the same name.
        QVERIFY(QFile::link(d.filePath(s("gone.png")), d.filePath(s("dangling.png"))));
        // Opening a pipe for reading blocks until a writer comes, so a check that simply opened
        // this path could hang the test.
        QCOMPARE(::mkfifo(QFile::encodeName(d.filePath(s("pipe.png"))).constData(), 0600), 0);
    }

    void usablePictures_data()
    {
        QTest::addColumn<QString>("path"); // "@/" stands for the fixture folder
        QTest::addColumn<bool>("usable");
        QTest::newRow("a picture here") << s("@/cat.png") << true;
        QTest::newRow("suffix in capitals") << s("@/DOG.JPG") << true;
        QTest::newRow("a link to a picture") << s("@/link.png") << true;
        QTest::newRow("missing") << s("@/gone.png") << false;
        QTest::newRow("a dangling link") << s("@/dangling.png") << false;
        QTest::newRow("a folder with a picture suffix") << s("@/folder.png") << false;
        QTest::newRow("a link to a folder") << s("@/dirlink.webp") << false;
        QTest::newRow("a pipe with a picture suffix") << s("@/pipe.png") << false;
        QTest::newRow("not a picture") << s("@/notes.txt") << false;
        QTest::newRow("no suffix") << s("@/no suffix") << false;
        // Refused although the fixture folder holds a cat.png: without "@/" the path names no
        // folder.
        QTest::newRow("relative") << s("cat.png") << false;
        QTest::newRow("dot-relative") << s("./cat.png") << false;
        QTest::newRow("another PC's drive") << s("C:/Users/me/cat.png") << false;
        QTest::newRow("backslashes") << s("C:\\Users\\me\\cat.png") << false;
        QTest::newRow("network share") << s("//server/share/cat.png") << false;
        QTest::newRow("a URL") << s("file:///@/cat.png") << false;
        QTest::newRow("a control character") << s("@/cat.png\n") << false;
        QTest::newRow("a device") << s("/dev/null") << false;
    }
    void usablePictures()
    {
        QFETCH(QString, path);
        QFETCH(bool, usable);
        // The rows use a placeholder and get the real folder only here; rows without "@/" pass
        // through unchanged.
        path.replace(s("@/"), m_dir.path() + QLatin1Char('/'));
        QCOMPARE(ProfileImport::isUsablePicture(path), usable);
    }

    // Cleared paths leave their slot empty, so the other pictures keep feeding the same inputs.
    void picturesKeepTheirSlots()
    {
        const QString here = QDir(m_dir.path()).filePath(s("cat.png"));
        const QString link = QDir(m_dir.path()).filePath(s("link.png"));
        Profile p;
        p.id = Profile::newId();
        p.name = s("Imported");
        Scene a;
        a.name = s("A");
        a.image = s("D:/elsewhere/a.png");
        // One entry of each sort: a usable picture, a slot that is empty from the start, a path to
        // be cleared and a usable link.
        a.more = {here, QString(), s("relative.png"), link};
        Scene b;
        b.name = s("B");
        b.image = here;
        p.scenes = {a, b, Scene()};
        const QString file = QDir(m_dir.path()).filePath(s("export.json"));
        QVERIFY(ProfileExport::write(p, file));

        const ProfileImport::Result r = ProfileImport::read(file);
        QCOMPARE(r.outcome, ProfileImport::Outcome::Ok);
        // The image on D: and relative.png. The slot that was already empty is not counted.
        QCOMPARE(r.droppedPictures, 2);
        // The import must not take over the id of the profile that was exported.
        QVERIFY(r.profile.id != p.id);
        QCOMPARE(r.profile.scenes.size(), 3);
        QCOMPARE(r.profile.scenes.at(0).image, QString());
        // Only index 2 is cleared and nothing moves up, so the link stays at index 3. It also
        // keeps its own path instead of that of its target.
        QCOMPARE(r.profile.scenes.at(0).more, (QStringList{here, QString(), QString(), link}));
        QCOMPARE(r.profile.scenes.at(1).image, here);
        QCOMPARE(r.profile.scenes.at(2).image, QString());
    }

    void refusedFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<ProfileImport::Outcome>("outcome");
        using O = ProfileImport::Outcome;
        QTest::newRow("missing") << s("missing") << O::NotAProfile;
        QTest::newRow("a folder") << s("folder") << O::NotAProfile;
        QTest::newRow("not JSON") << s("garbage") << O::NotAProfile;
        QTest::newRow("an array") << s("array") << O::NotAProfile;
        QTest::newRow("no marker") << s("nomarker") << O::NotAProfile;
        QTest::newRow("a blank name") << s("blank") << O::NotAProfile;
        QTest::newRow("one byte over the bound") << s("over") << O::TooLarge;
        // The size check lets exactly kMaxBytes through. The refusal then comes from the padding
        // behind the JSON, which is not valid JSON, so NotAProfile instead of TooLarge proves that
        // the content was looked at.
        QTest::newRow("exactly at the bound, read and checked") << s("at") << O::NotAProfile;
        QTest::newRow("the old marker") << s("old") << O::Ok;
    }
    void refusedFiles()
    {
        QFETCH(QString, kind);
        QFETCH(ProfileImport::Outcome, outcome);
        QTemporaryDir dir;
        const QString path = dir.filePath(s("in.json"));
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("garbage")) {
            // Marker and name are right, but the closing brace is missing, as in a file cut short.
            QVERIFY(writeFile(path, "{\"quorvantelProfile\":1,\"name\":\"A\""));
        } else if (kind == QLatin1String("array")) {
            // The profile inside is valid; it is refused because the top level must be an object.
            QVERIFY(writeFile(path, "[" + exportBytes(s("A")) + "]"));
        } else if (kind == QLatin1String("nomarker")) {
            QVERIFY(writeFile(path, "{\"name\":\"A\"}"));
        } else if (kind == QLatin1String("blank")) {
            // The name is not empty, only space and tab, so a plain test for an empty string would
            // let it pass.
            QVERIFY(writeFile(path, exportBytes(s("  \t"))));
        } else if (kind == QLatin1String("old")) {
            QVERIFY(writeFile(path, "{\"pellwickProfile\":1,\"name\":\"A\"}"));
        } else if (kind == QLatin1String("over") || kind == QLatin1String("at")) {
            // A valid profile at the start, then sparse space: no disk is used.
            QVERIFY(writeFile(path, exportBytes(s("Big"))));
            QFile file(path);
            // ReadWrite keeps the profile just written; WriteOnly would truncate the file first
            // and leave nothing but padding.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.resize(ProfileImport::kMaxBytes + (kind == QLatin1String("over") ? 1 : 0)));
        }
        const ProfileImport::Result r = ProfileImport::read(path);
        QCOMPARE(r.outcome, outcome);
        // A refused file must not hand back a profile that looks imported, so its id stays empty.
        if (outcome != ProfileImport::Outcome::Ok)
            QVERIFY(r.profile.id.isEmpty());
    }

private:
    QTemporaryDir m_dir;
};

QV_TEST_GUILESS_MAIN(TestProfileImport)
#include "tst_ProfileImport.moc"
