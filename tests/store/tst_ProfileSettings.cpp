/*
 * Checks ProfileSettings against the raw settings store beneath it. Values go in through the typed
 * setters and are read back through raw(), or are planted through raw() and read through the typed
 * getters, so both the stored form and its parsing are pinned. Qt Test runs init before each test
 * function and each data row, so a case starts from an emptied store and can reuse short ids such
 * as "p". The last case widens the view to the connection registry and the application settings,
 * which share the same store.
 */
#include "support/TestMain.h"

#include "comfy/Connections.h"
#include "model/AppSettings.h"
#include "model/ProfileSettings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {
// Literals are decoded as UTF-8, so the ü of "Katze grün" arrives as one character and not as two.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Same scope as the application: what the next start of the application finds.
QSettings &raw()
{
    // Built at first use and kept to the end of the run. QSettings objects of one process that
    // name the same organisation and application share their unsaved changes, so a value set on
    // one side is seen by the other without a sync.
    static QSettings settings(s("Quorvantel"), s("Quorvantel"));
    return settings;
}

// The texts carry no zone offset and are therefore read as local time, which keeps the comparisons
// independent of the machine's time zone. A text that does not parse gives an invalid QDateTime.
QDateTime at(const char *iso)
{
    return QDateTime::fromString(s(iso), Qt::ISODate);
}
} // namespace

// The page's memory per profile in the settings store: what is stored, in which form, and what
// a missing or damaged value reads as.
class TestProfileSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { AppSettings::instance().resetForTests(); }

    void storedForms()
    {
        const QString id = s("5d1e6c1a-0000-4000-8000-000000000001");
        ProfileSettings::setSchedule(id, at("2031-05-01T14:30:00"));
        ProfileSettings::setRedoSince(id, at("2024-02-03T04:05:06"));
        ProfileSettings::setFailedNames(id, {s("Scene 2"), s("Cat"), s("Scene 10")});
        ProfileSettings::setLastProfile(id);

        // The type is compared as well as the value: toDateTime would also convert a text, so the
        // next check alone would not show that a real date is stored. The redo time, in contrast,
        // is stored as ISO text.
        QCOMPARE(raw().value(s("schedule/") + id).typeId(), QMetaType::QDateTime);
        QCOMPARE(raw().value(s("schedule/") + id).toDateTime(), at("2031-05-01T14:30:00"));
        QCOMPARE(raw().value(s("redo/") + id).toString(), s("2024-02-03T04:05:06"));
        // The set has no order, so the list has to be sorted on writing. It goes by characters and
        // not by number: "Scene 10" comes before "Scene 2" because '1' is less than '2'.
        QCOMPARE(raw().value(s("failed/") + id).toStringList(), (QStringList{s("Cat"), s("Scene 10"), s("Scene 2")}));
        QCOMPARE(raw().value(s("ui/lastProfile")).toString(), id);

        QCOMPARE(ProfileSettings::schedule(id), at("2031-05-01T14:30:00"));
        QCOMPARE(ProfileSettings::redoSince(id), at("2024-02-03T04:05:06"));
        QCOMPARE(ProfileSettings::failedNames(id), (QSet<QString>{s("Scene 2"), s("Cat"), s("Scene 10")}));
        QCOMPARE(ProfileSettings::lastProfile(), id);
    }

    // The redo time keeps whole seconds; what it drops is earlier, never later.
    void redoTimeToTheSecond()
    {
        // 04:05:06.789 has to become 04:05:06; rounding to the nearest second would give 04:05:07.
        const QDateTime precise = at("2024-02-03T04:05:06").addMSecs(789);
        ProfileSettings::setRedoSince(s("p"), precise);
        QCOMPARE(raw().value(s("redo/p")).toString(), s("2024-02-03T04:05:06"));
        QCOMPARE(ProfileSettings::redoSince(s("p")), at("2024-02-03T04:05:06"));
    }

    // Names that the settings file format has to quote come back as they went in, also when the
    // file is read afresh.
    void failedNamesSurviveTheFile()
    {
        // The comma separates list items in the file, quotes and backslashes belong to its
        // escaping, "@Variant(" starts a serialized value, and outer spaces are lost unless
        // quoted.
        const QSet<QString> names{s("a, b"),       s("\"quoted\""),  s("back\\slash"),
                                  s("Katze grün"), s("@Variant(x)"), s(" spaced ")};
        ProfileSettings::setFailedNames(s("p"), names);
        // QSettings writes to disk with a delay, so without this the copy could lack the names.
        raw().sync();

        QTemporaryDir dir;
        // A second QSettings on the original path would be served from the data already in memory.
        // Another path forces the text to be parsed.
        const QString copy = dir.filePath(s("copy.conf"));
        QVERIFY(QFile::copy(AppSettings::instance().fileName(), copy));
        QSettings fresh(copy, QSettings::IniFormat);
        const QStringList read = fresh.value(s("failed/p")).toStringList();
        QCOMPARE(QSet<QString>(read.cbegin(), read.cend()), names);
        QCOMPARE(ProfileSettings::failedNames(s("p")), names);
    }

    // A row damages a single key and the other two stay absent, which is why the test can ask all
    // three getters whatever the row.
    void damagedValuesReadAsAbsent_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("schedule: text") << s("schedule/p") << QVariant(s("tomorrow at noon"));
        QTest::newRow("schedule: number") << s("schedule/p") << QVariant(42);
        QTest::newRow("schedule: empty") << s("schedule/p") << QVariant(QString());
        QTest::newRow("redo: text") << s("redo/p") << QVariant(s("yesterday"));
        QTest::newRow("redo: out of range") << s("redo/p") << QVariant(s("2024-13-45T99:00:00"));
        QTest::newRow("redo: empty") << s("redo/p") << QVariant(QString());
        QTest::newRow("failed: empty list") << s("failed/p") << QVariant(QStringList());
    }
    void damagedValuesReadAsAbsent()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        // Written past the setters, which take typed values and could not store such texts.
        raw().setValue(key, stored);
        QVERIFY(!ProfileSettings::schedule(s("p")).isValid());
        QVERIFY(!ProfileSettings::redoSince(s("p")).isValid());
        QVERIFY(ProfileSettings::failedNames(s("p")).isEmpty());
    }

    void missingValues()
    {
        QVERIFY(!ProfileSettings::schedule(s("nobody")).isValid());
        QVERIFY(!ProfileSettings::redoSince(s("nobody")).isValid());
        QVERIFY(ProfileSettings::failedNames(s("nobody")).isEmpty());
        QVERIFY(ProfileSettings::lastProfile().isEmpty());
    }

    // A list written by hand as one text is a list of one name.
    void oneFailedNameAsText()
    {
        raw().setValue(s("failed/p"), s("Cat"));
        QCOMPARE(ProfileSettings::failedNames(s("p")), QSet<QString>{s("Cat")});
    }

    void emptyValuesRemoveTheirKeys()
    {
        ProfileSettings::setSchedule(s("p"), at("2031-05-01T14:30:00"));
        ProfileSettings::setRedoSince(s("p"), at("2024-02-03T04:05:06"));
        ProfileSettings::setFailedNames(s("p"), {s("Cat")});
        // Shows that the keys existed, so their absence further down comes from the empty values.
        QVERIFY(raw().contains(s("schedule/p")) && raw().contains(s("redo/p")) && raw().contains(s("failed/p")));

        ProfileSettings::setSchedule(s("p"), QDateTime());
        ProfileSettings::setRedoSince(s("p"), QDateTime());
        ProfileSettings::setFailedNames(s("p"), {});
        QVERIFY(!raw().contains(s("schedule/p")));
        QVERIFY(!raw().contains(s("redo/p")));
        QVERIFY(!raw().contains(s("failed/p")));

        // The schedule is already gone here. It is set again so that clearSchedule has a key to
        // remove.
        ProfileSettings::setSchedule(s("p"), at("2031-05-01T14:30:00"));
        ProfileSettings::clearSchedule(s("p"));
        QVERIFY(!raw().contains(s("schedule/p")));
    }

    // Removing a profile takes its redo time; its schedule, its failed names and every other
    // profile's keys stay.
    void removedWithProfile()
    {
        // One id is the start of the other: removal by key prefix would take "redo/pp" along with
        // "redo/p" and fail the check below.
        for (const QString &id : {s("p"), s("pp")}) {
            ProfileSettings::setSchedule(id, at("2031-05-01T14:30:00"));
            ProfileSettings::setRedoSince(id, at("2024-02-03T04:05:06"));
            ProfileSettings::setFailedNames(id, {s("Cat")});
        }
        ProfileSettings::removeWithProfile(s("p"));
        QVERIFY(!raw().contains(s("redo/p")));
        QVERIFY(raw().contains(s("schedule/p")));
        QVERIFY(raw().contains(s("failed/p")));
        QCOMPARE(ProfileSettings::redoSince(s("pp")), at("2024-02-03T04:05:06"));
        QCOMPARE(ProfileSettings::failedNames(s("pp")), QSet<QString>{s("Cat")});
    }

    // "schedule/" without an id would name the whole group.
    void emptyIdWritesNothing()
    {
        ProfileSettings::setSchedule(QString(), at("2031-05-01T14:30:00"));
        ProfileSettings::setRedoSince(QString(), at("2024-02-03T04:05:06"));
        ProfileSettings::setFailedNames(QString(), {s("Cat")});
        QVERIFY(raw().allKeys().isEmpty());
        QVERIFY(!ProfileSettings::schedule(QString()).isValid());
    }

    // The registry of PCs, the page's keys and the application's own settings are one store:
    // one reset empties them all, and the file stays readable by its owner only.
    void oneStoreForEveryKey()
    {
        // Differs from the default address checked after the reset, so a value left behind would
        // show.
        AppSettings::instance().setComfyUrl(s("http://127.0.0.1:9000"));
        Connections::setMainOnFail(s("stop"));
        ComfyConnection pc;
        pc.id = Connections::nextId();
        pc.name = s("Studio");
        pc.url = s("http://10.0.0.2:8188");
        Connections::setExtras({pc});
        ProfileSettings::setFailedNames(s("p"), {s("Cat")});
        QVERIFY(raw().contains(s("connections/extra")));
        QCOMPARE(raw().value(s("connections/mainOnFail")).toString(), s("stop"));

        AppSettings::instance().resetForTests();
        QVERIFY(raw().allKeys().isEmpty());
        QCOMPARE(AppSettings::instance().comfyUrl(), s("http://127.0.0.1:8188"));
        // One connection remains without any stored key, and its onFail is back from "stop" to
        // "any".
        QCOMPARE(Connections::allWithOff().size(), 1);
        QCOMPARE(Connections::allWithOff().constFirst().onFail, s("any"));
        QVERIFY(ProfileSettings::failedNames(s("p")).isEmpty());
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(AppSettings::instance().fileName()).constData(), &st), 0);
        // 077 covers the rights of group and others: mode 0600 gives 0, while 0644 would leave
        // 044.
        QCOMPARE(int(st.st_mode & 077), 0);
    }
};

QV_TEST_GUILESS_MAIN(TestProfileSettings)
#include "tst_ProfileSettings.moc"
