/*
 * Checks AppSettings from two sides: through its own getters and setters, and through a second
 * QSettings object on the same file that shows or plants the stored values. Three tables pair each
 * key with its accessors, default and, for numbers, its range; data-driven tests walk them by
 * index. The first test needs the settings file not to exist yet, and init() empties the settings
 * before the tests after it. File permissions are checked at the start and once more after the
 * last test.
 */
#include "support/TestMain.h"

#include "model/AppSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {
// Same scope as the application; objects of one process share what they see at once.
QSettings &raw()
{
    // Built on the first call and kept until the program ends, so every test works with the same
    // object.
    static QSettings settings(QStringLiteral("Quorvantel"), QStringLiteral("Quorvantel"));
    return settings;
}

// Returns the permission bits alone: the mask drops the file type, so a regular file with mode
// 0100600 gives 0600. A file that cannot be examined gives -1, which equals no mode a test
// expects.
int fileMode(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

AppSettings &app()
{
    return AppSettings::instance();
}

// One whole-number setting. The accessors are plain function pointers, which works because the
// lambdas in the table capture nothing and reach the settings through app() when called. The
// fallback has to lie between min and max, as ranges() expects it back unchanged for a missing
// key.
struct IntKey
{
    const char *key;
    int (*get)();
    void (*set)(int);
    int fallback;
    int min;
    int max;
};

// The first argument of gloss and bgGlow selects the mode: 1 uses the "light" keys, and other
// values such as 2 or -1 fall back to the dark ones. That is why some keys stand here twice, and
// why ranges_data() puts the index into the row name.
const IntKey kIntKeys[] = {
    {"appearance/glowWidth", [] { return app().glowWidth(); }, [](int v) { app().setGlowWidth(v); }, 50, 20, 150},
    {"appearance/glowDensity", [] { return app().glowDensity(); }, [](int v) { app().setGlowDensity(v); }, 100, 10, 200},
    {"appearance/gloss", [] { return app().gloss(0); }, [](int v) { app().setGloss(0, v); }, 50, 0, 100},
    {"appearance/light/gloss", [] { return app().gloss(1); }, [](int v) { app().setGloss(1, v); }, 60, 0, 100},
    {"appearance/gloss", [] { return app().gloss(2); }, [](int v) { app().setGloss(2, v); }, 50, 0, 100},
    {"appearance/bgGlow", [] { return app().bgGlow(0); }, [](int v) { app().setBgGlow(0, v); }, 65, 0, 100},
    {"appearance/light/bgGlow", [] { return app().bgGlow(1); }, [](int v) { app().setBgGlow(1, v); }, 0, 0, 100},
    {"appearance/bgGlow", [] { return app().bgGlow(-1); }, [](int v) { app().setBgGlow(-1, v); }, 65, 0, 100},
};

struct BoolKey
{
    const char *key;
    bool (*get)();
    void (*set)(bool);
    bool fallback;
};

// Each key occurs once here, so unlike the other two tables its rows can be named by the key
// alone.
const BoolKey kBoolKeys[] = {
    {"general/autoConnect", [] { return app().autoConnect(); }, [](bool v) { app().setAutoConnect(v); }, false},
    {"general/updateCheck", [] { return app().updateCheck(); }, [](bool v) { app().setUpdateCheck(v); }, true},
    {"appearance/splash", [] { return app().splashEnabled(); }, [](bool v) { app().setSplashEnabled(v); }, true},
    {"appearance/glow", [] { return app().glowEnabled(); }, [](bool v) { app().setGlowEnabled(v); }, true},
    {"window/startFullScreen", [] { return app().startFullScreen(); }, [](bool v) { app().setStartFullScreen(v); }, false},
    {"notifications/enabled", [] { return app().notificationsEnabled(); }, [](bool v) { app().setNotificationsEnabled(v); }, true},
    {"notifications/finished", [] { return app().notifyFinished(); }, [](bool v) { app().setNotifyFinished(v); }, true},
    {"notifications/failed", [] { return app().notifyFailed(); }, [](bool v) { app().setNotifyFailed(v); }, true},
    {"notifications/lost", [] { return app().notifyLost(); }, [](bool v) { app().setNotifyLost(v); }, true},
    {"share/enabled", [] { return app().shareEnabled(); }, [](bool v) { app().setShareEnabled(v); }, false},
};

struct TextKey
{
    const char *key;
    QString (*get)();
    void (*set)(const QString &);
    const char *fallback; // nullptr: the workflows folder, built from the documents folder
};

// The two glow colours have a single setter that takes both, so each of those rows passes the
// other colour's current value along. Rows with 2 or -1 as the mode repeat a dark key on purpose
// of the fallback, as in the number table.
const TextKey kTextKeys[] = {
    {"general/language", [] { return app().language(); }, [](const QString &v) { app().setLanguage(v); }, "en"},
    {"general/startupTheme", [] { return app().startupTheme(); }, [](const QString &v) { app().setStartupTheme(v); }, "dark"},
    {"general/workflowsFolder", [] { return app().workflowsFolder(); }, [](const QString &v) { app().setWorkflowsFolder(v); }, nullptr},
    {"general/comfyUrl", [] { return app().comfyUrl(); }, [](const QString &v) { app().setComfyUrl(v); }, "http://127.0.0.1:8188"},
    {"share/code", [] { return app().shareCode(); }, [](const QString &v) { app().setShareCode(v); }, ""},
    {"appearance/baseColor", [] { return app().baseColor(0); }, [](const QString &v) { app().setBaseColor(0, v); }, "#0d0d0e"},
    {"appearance/light/baseColor", [] { return app().baseColor(1); }, [](const QString &v) { app().setBaseColor(1, v); }, ""},
    {"appearance/baseColor", [] { return app().baseColor(2); }, [](const QString &v) { app().setBaseColor(2, v); }, "#0d0d0e"},
    {"appearance/accent", [] { return app().accentColor(0); }, [](const QString &v) { app().setAccentColor(0, v); }, ""},
    {"appearance/light/accent", [] { return app().accentColor(1); }, [](const QString &v) { app().setAccentColor(1, v); }, ""},
    {"appearance/glowA", [] { return app().glowColorA(0); }, [](const QString &v) { app().setGlowColors(0, v, app().glowColorB(0)); }, "#c3cad6"},
    {"appearance/glowB", [] { return app().glowColorB(0); }, [](const QString &v) { app().setGlowColors(0, app().glowColorA(0), v); }, "#4e5055"},
    {"appearance/light/glowA", [] { return app().glowColorA(1); }, [](const QString &v) { app().setGlowColors(1, v, app().glowColorB(1)); }, ""},
    {"appearance/light/glowB", [] { return app().glowColorB(1); }, [](const QString &v) { app().setGlowColors(1, app().glowColorA(1), v); }, ""},
    {"appearance/glowA", [] { return app().glowColorA(-1); }, [](const QString &v) { app().setGlowColors(-1, v, app().glowColorB(-1)); }, "#c3cad6"},
};

QString workflowsDefault()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Quorvantel/Workflows");
}
} // namespace

class TestAppSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs first, before anything has made the settings file.
    void settingsFileIsOwnerOnly()
    {
        const QString path = raw().fileName();
        // Only a file that does not exist yet can show with which permissions it gets created;
        // asking for its name must not create it either.
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(app().fileName(), path);
        app().setShareCode(QStringLiteral("pairing-code"));
        QVERIFY(app().writeOk());
        QCOMPARE(fileMode(path), 0600);

        // Other parts write the same file through settings objects of their own.
        raw().setValue(QStringLiteral("connections/list"), QStringLiteral("x"));
        // Forces the write now, so that the mode is read from the file this second object has
        // written.
        raw().sync();
        QCOMPARE(fileMode(path), 0600);

        // A file left readable by others (an older version, a copy by hand) is tightened on write.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                | QFileDevice::ReadOther));
        app().setLanguage(QStringLiteral("de"));
        QCOMPARE(fileMode(path), 0600);
        // The pairing code written at the start is still there after the other object's write and
        // the change of permissions.
        QCOMPARE(raw().value(QStringLiteral("share/code")).toString(), QStringLiteral("pairing-code"));
    }

    void init()
    {
        // QtTest calls init() before every test and every data row, the first test included, and
        // clearing and syncing here could already create the file.
        if (QByteArray(QTest::currentTestFunction()) == "settingsFileIsOwnerOnly")
            return; // must see the settings file not yet made
        raw().clear();
        raw().sync();
    }

    void ranges_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kIntKeys)); ++i)
            QTest::addRow("%d %s", i, kIntKeys[i].key) << i;
    }
    void ranges()
    {
        QFETCH(int, index);
        const IntKey &k = kIntKeys[index];
        const QString key = QString::fromLatin1(k.key);
        QCOMPARE(k.get(), k.fallback);

        // Written past the setter, so the getter itself must apply the range. For glowWidth, with
        // 20 to 150, a stored 19 reads as 20, 151 as 150, "abc" as 0 and thus 20, and the text
        // "21" as 21.
        raw().setValue(key, k.min - 1);
        QCOMPARE(k.get(), k.min);
        raw().setValue(key, k.max + 1);
        QCOMPARE(k.get(), k.max);
        raw().setValue(key, QStringLiteral("abc")); // no number: 0, then the range
        QCOMPARE(k.get(), std::clamp(0, k.min, k.max));
        raw().setValue(key, QStringLiteral("%1").arg(k.min + 1)); // text as the file stores it
        QCOMPARE(k.get(), k.min + 1);

        // The setter limits the value before it is stored, which the raw read shows. For glowWidth
        // 500 is stored as 150 and -330 as 20, while the midpoint 85 passes unchanged.
        k.set(k.max + 350);
        QCOMPARE(raw().value(key).toInt(), k.max);
        k.set(k.min - 350);
        QCOMPARE(raw().value(key).toInt(), k.min);
        k.set((k.min + k.max) / 2);
        QCOMPARE(k.get(), (k.min + k.max) / 2);
    }

    void flags_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kBoolKeys)); ++i)
            QTest::addRow("%s", kBoolKeys[i].key) << i;
    }
    void flags()
    {
        QFETCH(int, index);
        const BoolKey &k = kBoolKeys[index];
        const QString key = QString::fromLatin1(k.key);
        QCOMPARE(k.get(), k.fallback);
        // The opposite of the default comes first: a setter that did nothing would go unnoticed if
        // only the default were written.
        k.set(!k.fallback);
        QCOMPARE(raw().value(key).toBool(), !k.fallback);
        QCOMPARE(k.get(), !k.fallback);
        k.set(k.fallback);
        QCOMPARE(k.get(), k.fallback);
    }

    void texts_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kTextKeys)); ++i)
            QTest::addRow("%d %s", i, kTextKeys[i].key) << i;
    }
    void texts()
    {
        QFETCH(int, index);
        const TextKey &k = kTextKeys[index];
        const QString key = QString::fromLatin1(k.key);
        // No key is stored at this point, so this is the default. The null entry stands for a path
        // that depends on the machine and is therefore worked out at run time.
        QCOMPARE(k.get(), k.fallback ? QString::fromUtf8(k.fallback) : workflowsDefault());
        // The same odd text goes into colours, the address and the language, so it also shows that
        // the setters store what they are given without checking it. The accented letter has to
        // survive storage too.
        const QString value = QStringLiteral("v\u00e9 %1").arg(index);
        k.set(value);
        QCOMPARE(raw().value(key).toString(), value);
        QCOMPARE(k.get(), value);
    }

    void workflowsFolderIsNotCreated()
    {
        // Also succeeds when the folder does not exist, so the test does not depend on an earlier
        // run. Asking for the path afterwards must not bring the folder back.
        QVERIFY(QDir(workflowsDefault()).removeRecursively());
        QCOMPARE(app().workflowsFolder(), workflowsDefault());
        QVERIFY(!QFileInfo::exists(workflowsDefault()));
    }

    void blankWorkflowsFolderReadsAsDefault_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("isDefault");
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("spaces") << QStringLiteral("   ") << true;
        QTest::newRow("tab and line break") << QStringLiteral("\t\n") << true;
        QTest::newRow("folder") << QStringLiteral("/data/flows") << false;
        QTest::newRow("folder with spaces around, as stored") << QStringLiteral(" /data/flows ") << false;
        QTest::newRow("relative") << QStringLiteral("flows") << false;
    }
    void blankWorkflowsFolderReadsAsDefault()
    {
        QFETCH(QString, stored);
        QFETCH(bool, isDefault);
        app().setWorkflowsFolder(stored);
        // Blank text is replaced on reading, not on writing. A folder name with spaces around it
        // is not blank and comes back untrimmed, and a relative one is not made absolute.
        QCOMPARE(raw().value(QStringLiteral("general/workflowsFolder")).toString(), stored); // stored unchanged
        QCOMPARE(app().workflowsFolder(), isDefault ? workflowsDefault() : stored);
    }

    void writeObserverSeesEveryKeyInOrder()
    {
        QStringList keys;
        app().setWriteObserver([&keys](const QString &key) { keys << key; });
        app().setLanguage(QStringLiteral("de"));
        // One call that writes two keys reports both, A before B.
        app().setGlowColors(1, QStringLiteral("#111111"), QStringLiteral("#222222"));
        app().setNotifyLost(false);
        // The observer holds a reference to the local list, so it has to be removed before the
        // test returns. The change to "fr" below then checks that a removed observer hears
        // nothing.
        app().setWriteObserver({});
        app().setLanguage(QStringLiteral("fr"));
        QCOMPARE(keys, QStringList({QStringLiteral("general/language"), QStringLiteral("appearance/light/glowA"),
                                    QStringLiteral("appearance/light/glowB"), QStringLiteral("notifications/lost")}));
    }

    void sharePortIsNotLimited_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("expected");
        // An invalid QVariant means that the key is not stored at all, which is the one case that
        // gives the default of 8189. A stored 0 is returned as 0, and 70000 is not cut to 65535.
        QTest::newRow("nothing") << QVariant() << 8189;
        QTest::newRow("zero") << QVariant(0) << 0;
        QTest::newRow("above the port range") << QVariant(70000) << 70000;
        QTest::newRow("text") << QVariant(QStringLiteral("9000")) << 9000;
    }
    void sharePortIsNotLimited()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, expected);
        if (stored.isValid())
            raw().setValue(QStringLiteral("share/port"), stored);
        QCOMPARE(app().sharePort(), expected);
    }

    void windowGeometry()
    {
        QVERIFY(app().windowGeometry().isEmpty());
        // The length is given because the data contains zero bytes; without it the array would end
        // after the fourth byte.
        const QByteArray geometry("\x01\xd9\xd0\xcb\x00\x03\x00\x00", 8);
        app().setWindowGeometry(geometry);
        QCOMPARE(app().windowGeometry(), geometry);
        QCOMPARE(raw().value(QStringLiteral("window/geometry")).toByteArray(), geometry);
    }

    void lookKeysPerMode()
    {
        app().setGlowColors(1, QStringLiteral("#111111"), QStringLiteral("#222222"));
        QCOMPARE(raw().value(QStringLiteral("appearance/light/glowA")).toString(), QStringLiteral("#111111"));
        QCOMPARE(raw().value(QStringLiteral("appearance/light/glowB")).toString(), QStringLiteral("#222222"));
        // Setting the light colours must leave the dark keys unwritten, so that the dark look
        // keeps its defaults. The gloss check below shows the same in the other direction.
        QVERIFY(!raw().contains(QStringLiteral("appearance/glowA")));
        app().setGloss(0, 150);
        QCOMPARE(raw().value(QStringLiteral("appearance/gloss")).toInt(), 100);
        QVERIFY(!raw().contains(QStringLiteral("appearance/light/gloss")));
        // Mode 2 writes the dark key, so modes 0 and -1 read the 7 back.
        app().setGloss(2, 7);
        QCOMPARE(app().gloss(0), 7);
        QCOMPARE(app().gloss(-1), 7);

        QCOMPARE(AppSettings::colourKey(1, QStringLiteral("accent")), QStringLiteral("appearance/light/accent"));
        QCOMPARE(AppSettings::colourKey(0, QStringLiteral("accent")), QStringLiteral("appearance/accent"));
        // Only mode 1 gets the "light/" part; an unknown mode such as 5 is given the dark key
        // instead of a key of its own.
        QCOMPARE(AppSettings::colourKey(5, QStringLiteral("accent")), QStringLiteral("appearance/accent"));
    }

    void shippedLooks()
    {
        const AppSettings::ShippedLook &dark = AppSettings::shippedLook(0);
        const AppSettings::ShippedLook &light = AppSettings::shippedLook(1);
        // Compares addresses: an unknown mode returns the very same dark object, not an equal
        // copy.
        QCOMPARE(&AppSettings::shippedLook(2), &dark);
        QCOMPARE(&AppSettings::shippedLook(-1), &dark);
        // The looks hold C strings, so they are wrapped to compare the text and not the pointers.
        QCOMPARE(QByteArray(dark.baseColor), QByteArray("#0d0d0e"));
        QCOMPARE(QByteArray(dark.accent), QByteArray());
        QCOMPARE(dark.gloss, 50);
        QCOMPARE(dark.bgGlow, 65);
        QCOMPARE(QByteArray(dark.glowA), QByteArray("#c3cad6"));
        QCOMPARE(QByteArray(dark.glowB), QByteArray("#4e5055"));
        QCOMPARE(QByteArray(light.baseColor), QByteArray());
        QCOMPARE(QByteArray(light.accent), QByteArray());
        QCOMPARE(light.gloss, 60);
        QCOMPARE(light.bgGlow, 0);
        QCOMPARE(QByteArray(light.glowA), QByteArray());
        QCOMPARE(QByteArray(light.glowB), QByteArray());
    }

    void cleanupTestCase()
    {
        // Runs after the last test, when both settings objects have cleared and rewritten the file
        // many times; none of those writes may have loosened the permissions.
        QCOMPARE(fileMode(raw().fileName()), 0600);
    }
};

QV_TEST_GUILESS_MAIN(TestAppSettings)
#include "tst_AppSettings.moc"
