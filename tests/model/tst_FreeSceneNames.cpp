/*
 * Checks that FreeSceneNames hands out the same names as a plain search, that its default names
 * agree with SceneTools, and that ids made in bulk are well formed and distinct. namedOneByOne is
 * the reference: it builds one candidate after another and tests each against a set of used names.
 * The rows of sameNamesAsBefore run through both, so an expected list is computed and not written
 * down. A change to the naming rule therefore has to be made in the reference too.
 */
#include "support/TestMain.h"

#include "model/FreeSceneNames.h"
#include "model/Profile.h"
#include "model/SceneTools.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <initializer_list>

namespace {

// Names the way new scenes were always named: from the number of scenes on, the default name of
// each number, skipping every name an existing scene carries (trimmed, in any letter case) and
// the ones just given.
QStringList namedOneByOne(const QList<Scene> &existing, const QString &pattern, int count)
{
    QSet<QString> used;
    for (const Scene &s : existing)
        used.insert(s.name.trimmed().toLower());
    QStringList out;
    // Gaps below the number of scenes are not filled: with two scenes the search begins at index
    // 2, which is "Scene 003", even if "Scene 001" is free.
    int next = int(existing.size());
    while (out.size() < count) {
        int i = next;
        // The number is index plus one, padded to at least three digits: index 0 gives 001 and
        // index 999 gives 1000.
        QString name = pattern.arg(i + 1, 3, 10, QLatin1Char('0'));
        while (used.contains(name.toLower()))
            name = pattern.arg(++i + 1, 3, 10, QLatin1Char('0'));
        used.insert(name.toLower());
        out << name;
        // The next search starts after the name just given, so numbers that were passed over are
        // not tried again.
        next = i + 1;
    }
    return out;
}

QStringList strings(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *s : list)
        out << QString::fromUtf8(s);
    return out;
}

QList<Scene> named(const QStringList &names)
{
    QList<Scene> scenes;
    for (const QString &name : names) {
        Scene s;
        s.name = name;
        scenes << s;
    }
    return scenes;
}

} // namespace

class TestFreeSceneNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every name as the one-by-one search gives it, whatever the existing names and the
    // translated pattern look like.
    void sameNamesAsBefore_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<int>("count");
        const QString scene = QStringLiteral("Scene %1");
        QTest::newRow("none") << scene << QStringList() << 5;
        QTest::newRow("defaults in order") << scene << strings({"Scene 001", "Scene 002"}) << 3;
        // Four scenes put the start at 005. That is free, 006 is taken, and the six names are 005
        // and 007 to 011.
        QTest::newRow("taken ahead, any case, padded")
            << scene << strings({"Scene 001", " scene 003 ", "SCENE 004", "Scene 006"}) << 6;
        // These look like numbered names but differ from the padded form, so none blocks a number:
        // "Scene 0009" leaves 009 free, and the names run from 008 to 013.
        QTest::newRow("not default numbers")
            << scene << strings({"Scene 0009", "Scene 8", "Scene 000", "Scene 00", "Scene 010a", "Scene -011", "Scene +012"}) << 6;
        // Starts at 004, steps over the taken 999 and 1000, and ends at 1007. "Scene 0999" blocks
        // nothing.
        QTest::newRow("past 999") << scene << strings({"Scene 1000", "Scene 0999", "Scene 999"}) << 1002;
        // 2147483647 is the largest 32-bit int and the next two numbers exceed it, so reading a
        // number out of a name must not wrap into a small one.
        QTest::newRow("huge numbers")
            << scene << strings({"Scene 2147483647", "Scene 2147483648", "Scene 99999999999", "Scene 1"}) << 3;
        QTest::newRow("other names") << scene << strings({"a cat", "", "Scene", "Scene 002 copy"}) << 3;
        QTest::newRow("prefix and suffix") << QStringLiteral("Szene %1 (neu)")
                                           << strings({"x", "SZENE 003 (NEU)", "szene 004 (neu) "}) << 4;
        QTest::newRow("number first") << QStringLiteral("%1. Bild") << strings({"003. bild", "4. Bild"}) << 3;
        QTest::newRow("letters that change length in lower case")
            << QStringLiteral("\u0130mage %1") << strings({"i\u0307mage 002", "\u0130MAGE 003"}) << 3;
        // QString::arg fills the lowest marker, %1, and leaves %10 as it stands. With 002 taken,
        // the first name is "Scene %10 003".
        QTest::newRow("marker with more digits") << QStringLiteral("Scene %10 %1") << strings({"Scene %10 002"}) << 3;
        QTest::newRow("locale marker") << QStringLiteral("Scene %L1") << strings({"Scene 002"}) << 3;
        QTest::newRow("two markers") << QStringLiteral("%1 Scene %1") << strings({"002 Scene 002"}) << 3;
    }
    void sameNamesAsBefore()
    {
        QFETCH(QString, pattern);
        QFETCH(QStringList, existing);
        QFETCH(int, count);
        const QList<Scene> scenes = named(existing);
        FreeSceneNames names(scenes, pattern);
        QStringList given;
        for (int i = 0; i < count; ++i)
            given << names.next();
        QCOMPARE(given, namedOneByOne(scenes, pattern, count));
    }

    void nameOfIsTheDefaultName_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("0") << 0;
        QTest::newRow("998") << 998;
        QTest::newRow("999") << 999;
        // The largest index whose number, index plus one, still fits in an int.
        QTest::newRow("largest") << 2147483646;
    }
    void nameOfIsTheDefaultName()
    {
        QFETCH(int, index);
        const FreeSceneNames names({}, SceneTools::sceneNamePattern());
        QCOMPARE(names.nameOf(index), SceneTools::defaultSceneName(index));
    }

    // Many at once, in the form of newId(): random version-4 ids, none twice.
    void newIds()
    {
        QVERIFY(Profile::newIds(0).isEmpty());
        QVERIFY(Profile::newIds(-3).isEmpty());
        const QStringList ids = Profile::newIds(5000);
        QCOMPARE(ids.size(), 5000);
        // The third group starts with the version digit 4 and the fourth with 8, 9, a or b, as a
        // random UUID requires.
        static const QRegularExpression form(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        QVERIFY(form.match(Profile::newId()).hasMatch());
        QSet<QString> seen;
        for (const QString &id : ids) {
            QVERIFY2(form.match(id).hasMatch(), qPrintable(id));
            seen.insert(id);
        }
        // A set drops duplicates, so equal sizes mean that no id came twice.
        QCOMPARE(seen.size(), ids.size());
    }
};

QV_TEST_GUILESS_MAIN(TestFreeSceneNames)
#include "tst_FreeSceneNames.moc"
