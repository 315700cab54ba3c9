/*
 * Checks that RunMemory keeps a profile's redo time and failed scene names in the settings, under
 * "redo/" and "failed/" followed by the profile's id. The tests look from both sides: they write
 * raw keys and read them through a new object, or change the object and look at the keys. A second
 * RunMemory made for the same id shows that a change was stored at once, since it loads its values
 * when constructed.
 */
#include "support/TestMain.h"

#include "model/AppSettings.h"
#include "page/RunMemory.h"

#include <QSettings>

namespace {
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

QSettings &raw()
{
    // QSettings objects for the same file in one process see each other's changes at once, so no
    // sync() is needed between a write here and a read by RunMemory.
    static QSettings settings(s("Quorvantel"), s("Quorvantel"));
    return settings;
}

QDateTime at(const char *iso)
{
    return QDateTime::fromString(s(iso), Qt::ISODate);
}
} // namespace

// The redo time and the failed names of a profile: read once, stored at every change, and
// their keys gone when there is nothing to remember.
class TestRunMemory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { AppSettings::instance().resetForTests(); }

    void readWhenMade()
    {
        raw().setValue(s("redo/p"), s("2024-02-03T04:05:06"));
        raw().setValue(s("failed/p"), QStringList{s("Cat"), s("Dog")});
        const RunMemory memory(s("p"));
        QCOMPARE(memory.redoSince(), at("2024-02-03T04:05:06"));
        QCOMPARE(memory.failedNames(), (QSet<QString>{s("Cat"), s("Dog")}));
        const RunMemory other(s("q"));
        QVERIFY(!other.redoSince().isValid());
        QVERIFY(other.failedNames().isEmpty());
    }

    void redoTime()
    {
        RunMemory memory(s("p"));
        memory.setRedoSince(at("2024-02-03T04:05:06"));
        QCOMPARE(raw().value(s("redo/p")).toString(), s("2024-02-03T04:05:06"));
        QCOMPARE(RunMemory(s("p")).redoSince(), at("2024-02-03T04:05:06"));

        memory.setRedoSince(QDateTime());
        QVERIFY(!memory.redoSince().isValid());
        // An invalid time removes the key instead of storing an empty value.
        QVERIFY(!raw().contains(s("redo/p")));
    }

    void failedNames()
    {
        RunMemory memory(s("p"));
        memory.addFailed(s("Cat"));
        memory.addFailed(s("Dog"));
        QCOMPARE(RunMemory(s("p")).failedNames(), (QSet<QString>{s("Cat"), s("Dog")}));
        memory.removeFailed(s("Cat"));
        QCOMPARE(raw().value(s("failed/p")).toStringList(), QStringList{s("Dog")});
        memory.removeFailed(s("Dog"));
        QVERIFY(memory.failedNames().isEmpty());
        // Removing the last name removes the key too, just as setting an empty set does below.
        QVERIFY(!raw().contains(s("failed/p")));

        memory.setFailedNames({s("Bird")});
        QCOMPARE(raw().value(s("failed/p")).toStringList(), QStringList{s("Bird")});
        memory.setFailedNames({});
        QVERIFY(!raw().contains(s("failed/p")));
        // Another profile's memory is its own.
        RunMemory(s("q")).addFailed(s("Fish"));
        QVERIFY(memory.failedNames().isEmpty());
        QVERIFY(!raw().contains(s("failed/p")));
    }
};

QV_TEST_GUILESS_MAIN(TestRunMemory)
#include "tst_RunMemory.moc"
