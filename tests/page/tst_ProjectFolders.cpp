/*
 * Checks how ProjectFolders turns a profile's output folder, project name and adopted results
 * folder into paths. The name rows run from ordinary names to blanks, path separators and dots,
 * and each must end as one folder directly inside the output folder. Further tests cover when an
 * adopted results folder takes over and when media still comes from the output folder. Apart from
 * the media test, which needs a real temporary directory, the tests compare path strings. An empty
 * output folder gives an empty path throughout.
 */
#include "page/ProjectFolders.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Leaving out results gives an empty string, which stands for a run that adopted no folder; fields
// not set here keep the defaults of Profile.
Profile profileWith(const QString &output, const QString &name, const QString &results = QString())
{
    Profile p;
    p.outputFolder = output;
    p.projectName = name;
    p.resultsFolder = results;
    return p;
}

} // namespace

// Where a profile's results land: always one folder inside the output folder, whatever the
// project is called, unless a run adopted a results folder.
class TestProjectFolders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this first and then runs defaultFolder once per row, fetching the columns by
    // the names given here.
    void defaultFolder_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "D:/out"
                               << "Cats"
                               << "D:/out/Cats";
        QTest::newRow("forbidden signs") << "D:/out"
                                         << "My:Set"
                                         << "D:/out/My_Set";
        QTest::newRow("blanks around") << "D:/out"
                                       << "  Cats  "
                                       << "D:/out/Cats";
        // A name with nothing in it, or only blanks, falls back to "Project"; without that the
        // result would be the output folder itself.
        QTest::newRow("empty") << "D:/out"
                               << ""
                               << "D:/out/Project";
        QTest::newRow("blank") << "D:/out"
                               << "   "
                               << "D:/out/Project";
        QTest::newRow("only forbidden") << "D:/out"
                                        << "???"
                                        << "D:/out/___";
        QTest::newRow("slash stays one folder") << "D:/out"
                                                << "a/b"
                                                << "D:/out/a_b";
        QTest::newRow("backslash") << "D:/out"
                                   << "a\\b"
                                   << "D:/out/a_b";
        // As path parts, "." would mean the output folder and ".." its parent. Names made only of
        // dots, or of dots and blanks, shrink to a single "_", however many there are.
        QTest::newRow("dot") << "D:/out"
                             << "."
                             << "D:/out/_";
        QTest::newRow("dot dot") << "D:/out"
                                 << ".."
                                 << "D:/out/_";
        QTest::newRow("dots") << "D:/out"
                              << "..."
                              << "D:/out/_";
        QTest::newRow("dots and blanks") << "D:/out"
                                         << ". . ."
                                         << "D:/out/_";
        // Replacing the slash is enough here: ".._other" is an ordinary name and no longer climbs
        // out of the output folder.
        QTest::newRow("up and over") << "D:/out"
                                     << "../other"
                                     << "D:/out/.._other";
        // Windows drops dots and blanks at the end of a folder name, so they are cut beforehand
        // and the path matches the folder on disk. Leading and inner dots stay.
        QTest::newRow("trailing dot") << "D:/out"
                                      << "Cats."
                                      << "D:/out/Cats";
        QTest::newRow("trailing dots and blanks") << "D:/out"
                                                  << "Cats. . "
                                                  << "D:/out/Cats";
        QTest::newRow("inner dots stay") << "D:/out"
                                         << "v1.2 final"
                                         << "D:/out/v1.2 final";
        QTest::newRow("leading dot stays") << "D:/out"
                                           << ".hidden"
                                           << "D:/out/.hidden";
        QTest::newRow("output with slash") << "/data/out/"
                                           << "Cats"
                                           << "/data/out/Cats";
        QTest::newRow("no output folder") << ""
                                          << "Cats"
                                          << "";
    }
    void defaultFolder()
    {
        QFETCH(QString, output);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString folder = ProjectFolders::defaultProjectFolder(profileWith(output, name));
        QCOMPARE(folder, expected);
        if (output.isEmpty())
            return;
        // Never the output folder itself, never beside it: one folder inside it.
        const QFileInfo info(folder);
        // Both sides are cleaned because the row "/data/out/" ends in a slash that the parent path
        // lacks.
        QCOMPARE(QDir::cleanPath(info.path()), QDir::cleanPath(output));
        QVERIFY(info.fileName() != QLatin1String(".") && info.fileName() != QLatin1String(".."));
        QVERIFY(!info.fileName().isEmpty());
    }

    void projectFolder_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("results");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default") << "/out"
                                 << ""
                                 << "/out/Cats";
        // The adopted folder is used as it stands, with no "Cats" appended, but the next row shows
        // that it counts only when an output folder is set.
        QTest::newRow("adopted results folder") << "/out"
                                                << "/elsewhere/run 2"
                                                << "/elsewhere/run 2";
        QTest::newRow("results folder without output") << ""
                                                       << "/elsewhere/run 2"
                                                       << "";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "";
    }
    void projectFolder()
    {
        QFETCH(QString, output);
        QFETCH(QString, results);
        QFETCH(QString, expected);
        QCOMPARE(ProjectFolders::projectFolder(profileWith(output, QStringLiteral("Cats"), results)), expected);
    }

    void mediaFolderFollowsWhatExists()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const Profile p = profileWith(dir.path(), QStringLiteral("Cats"));
        // Until the project folder exists, media comes from the output folder; creating "Cats"
        // switches the answer for the same unchanged profile, so the disk is looked at on each
        // call.
        QCOMPARE(ProjectFolders::mediaFolder(p), dir.path());
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Cats")));
        QCOMPARE(ProjectFolders::mediaFolder(p), dir.filePath(QStringLiteral("Cats")));
        QCOMPARE(ProjectFolders::mediaFolder(Profile()), QString());
        // The results folder given here exists, yet without an output folder the answer is still
        // empty.
        QCOMPARE(ProjectFolders::mediaFolder(profileWith(QString(), QString(), dir.path())), QString());
    }
};

QV_TEST_MAIN(TestProjectFolders)
#include "tst_ProjectFolders.moc"
