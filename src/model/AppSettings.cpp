/*
 * Maps typed settings to keys of one QSettings object, with a fallback on reading and a clamp on
 * both reading and writing where a range is defined. Writes end in store, which tells the
 * observer, writes, syncs and checks the file's permissions again. remove and resetForTests sync
 * and check too, but do not tell the observer. The colour settings build their key with colourKey
 * and take their fallback from shippedLook, so the two modes stay independent.
 */
#include "model/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace {
// Used both as the permissions of a new file and as the mask that cuts down those of an existing
// one.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Row 0 is dark and row 1 light, as shippedLook indexes them. The values serve as fallbacks of the
// getters, so changing one also changes the look of a user who never stored that setting.
const AppSettings::ShippedLook kLooks[2] = {
    {"#0d0d0e", "", 50, 65, "#c3cad6", "#4e5055"}, // dark
    {"", "", 60, 0, "", ""},                         // light
};

QString key(const char *name)
{
    return QString::fromLatin1(name);
}
} // namespace

// Built on the first call, which also runs keepPrivate before anything can be written. The
// language makes that construction thread-safe; later access to the object has no lock.
AppSettings &AppSettings::instance()
{
    static AppSettings settings;
    return settings;
}

AppSettings::AppSettings() : m_settings(QStringLiteral("Quorvantel"), QStringLiteral("Quorvantel"))
{
    keepPrivate();
}

const AppSettings::ShippedLook &AppSettings::shippedLook(int mode)
{
    // Any mode other than 1, such as 0 or -1, picks row 0, so the index cannot leave the table.
    return kLooks[mode == kLightMode ? 1 : 0];
}

// Dark keys share the "appearance/" group with general ones such as "appearance/glow" and
// "appearance/glowWidth", so a new colour name must not equal one of those.
QString AppSettings::colourKey(int mode, const QString &name)
{
    return (mode == kLightMode ? QLatin1String("appearance/light/") : QLatin1String("appearance/")) + name;
}

// Runs at construction and after each sync. It touches only the file, not the values, which is why
// it can be const.
void AppSettings::keepPrivate() const
{
    // The store replaces its file through a temporary copy that takes over the permissions of
    // the file it replaces, so a file created owner-only stays owner-only.
    const QString path = m_settings.fileName();
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.exists()) {
        // Opening a file does not create its folders, so they have to exist first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The permissions are given at creation, so the new file does not start with wider ones.
        // NewOnly makes the open fail if the file has appeared since the check, so existing
        // settings are not truncated.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly))
            file.close();
        return;
    }
    constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                 | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                 | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions now = file.permissions();
    // The mask only removes rights: 0644 becomes 0600, while 0440 becomes 0400 and does not gain
    // write access. A file without group or other rights is left as it is.
    if (now & kOthers)
        file.setPermissions(now & kOwnerOnly);
}

// The fallback stands in for a missing key only. A stored empty text comes back empty, and
// workflowsFolder has to handle that case itself.
QString AppSettings::text(const QString &k, const QString &fallback) const
{
    return m_settings.value(k, fallback).toString();
}

// A store that keeps values as text gives back "true" or "false"; toBool reads "false", "0" and an
// empty text as false and other text as true.
bool AppSettings::flag(const QString &k, bool fallback) const
{
    return m_settings.value(k, fallback).toBool();
}

// The range holds for whatever the file contains: for glowWidth, a stored 400 gives 150 and "abc"
// gives 0 and then 20. min must not exceed max, as std::clamp requires.
int AppSettings::number(const QString &k, int fallback, int min, int max) const
{
    // Text that is no number reads as 0, which the range then lifts.
    return std::clamp(m_settings.value(k, fallback).toInt(), min, max);
}

void AppSettings::setWriteObserver(const std::function<void(const QString &key)> &observer)
{
    m_observer = observer;
}

void AppSettings::store(const QString &k, const QVariant &value)
{
    // Called before the write, so an observer that reads the key still sees the old value.
    if (m_observer)
        m_observer(k);
    m_settings.setValue(k, value);
    // QSettings may delay writing. Syncing here brings a failure to light before a caller asks
    // writeOk, and lets keepPrivate look at the file as just written.
    m_settings.sync();
    keepPrivate();
}

bool AppSettings::writeOk() const
{
    return m_settings.status() == QSettings::NoError;
}

QString AppSettings::fileName() const
{
    return m_settings.fileName();
}

QVariant AppSettings::value(const QString &k, const QVariant &fallback) const
{
    // The raw value, without the defaults or ranges of the typed getters; the caller supplies its
    // own fallback.
    return m_settings.value(k, fallback);
}

void AppSettings::setValue(const QString &k, const QVariant &value)
{
    store(k, value);
}

// QSettings also removes the keys below the given one, so "connections" takes every
// "connections/..." with it. An empty key would remove everything.
void AppSettings::remove(const QString &k)
{
    m_settings.remove(k);
    m_settings.sync();
    keepPrivate();
}

void AppSettings::resetForTests()
{
    m_settings.clear();
    m_settings.sync();
    keepPrivate();
}

QString AppSettings::language() const { return text(key("general/language"), QStringLiteral("en")); }
void AppSettings::setLanguage(const QString &code) { store(key("general/language"), code); }

QString AppSettings::startupTheme() const { return text(key("general/startupTheme"), QStringLiteral("dark")); }
void AppSettings::setStartupTheme(const QString &theme) { store(key("general/startupTheme"), theme); }

QString AppSettings::workflowsFolder() const
{
    // Built at each call: the documents folder may move while the application runs.
    const QString fallback = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                             + QLatin1String("/Quorvantel/Workflows");
    // Saving the settings with an emptied field stores "": that means the default folder, not
    // the working directory of the moment.
    const QString stored = text(key("general/workflowsFolder"), fallback);
    // Trimming is only for the test, so a field of nothing but spaces counts as empty, while a
    // real path is returned exactly as stored.
    return stored.trimmed().isEmpty() ? fallback : stored;
}
void AppSettings::setWorkflowsFolder(const QString &folder) { store(key("general/workflowsFolder"), folder); }

QString AppSettings::comfyUrl() const { return text(key("general/comfyUrl"), QStringLiteral("http://127.0.0.1:8188")); }
void AppSettings::setComfyUrl(const QString &url) { store(key("general/comfyUrl"), url); }

bool AppSettings::autoConnect() const { return flag(key("general/autoConnect"), false); }
void AppSettings::setAutoConnect(bool on) { store(key("general/autoConnect"), on); }

bool AppSettings::updateCheck() const { return flag(key("general/updateCheck"), true); }
void AppSettings::setUpdateCheck(bool on) { store(key("general/updateCheck"), on); }

bool AppSettings::splashEnabled() const { return flag(key("appearance/splash"), true); }
void AppSettings::setSplashEnabled(bool on) { store(key("appearance/splash"), on); }

bool AppSettings::glowEnabled() const { return flag(key("appearance/glow"), true); }
void AppSettings::setGlowEnabled(bool on) { store(key("appearance/glow"), on); }

int AppSettings::glowWidth() const { return number(key("appearance/glowWidth"), 50, kGlowWidthMin, kGlowWidthMax); }
void AppSettings::setGlowWidth(int width)
{
    // Clamped here as well as in the getter, so the file itself holds a valid number: a width of
    // 500 is stored as 150.
    store(key("appearance/glowWidth"), std::clamp(width, kGlowWidthMin, kGlowWidthMax));
}

int AppSettings::glowDensity() const
{
    return number(key("appearance/glowDensity"), 100, kGlowDensityMin, kGlowDensityMax);
}
void AppSettings::setGlowDensity(int density)
{
    store(key("appearance/glowDensity"), std::clamp(density, kGlowDensityMin, kGlowDensityMax));
}

bool AppSettings::startFullScreen() const { return flag(key("window/startFullScreen"), false); }
void AppSettings::setStartFullScreen(bool on) { store(key("window/startFullScreen"), on); }

// Without a saved geometry the result is an empty array.
QByteArray AppSettings::windowGeometry() const { return m_settings.value(key("window/geometry")).toByteArray(); }
void AppSettings::setWindowGeometry(const QByteArray &geometry) { store(key("window/geometry"), geometry); }

bool AppSettings::notificationsEnabled() const { return flag(key("notifications/enabled"), true); }
void AppSettings::setNotificationsEnabled(bool on) { store(key("notifications/enabled"), on); }

bool AppSettings::notifyFinished() const { return flag(key("notifications/finished"), true); }
void AppSettings::setNotifyFinished(bool on) { store(key("notifications/finished"), on); }

bool AppSettings::notifyFailed() const { return flag(key("notifications/failed"), true); }
void AppSettings::setNotifyFailed(bool on) { store(key("notifications/failed"), on); }

bool AppSettings::notifyLost() const { return flag(key("notifications/lost"), true); }
void AppSettings::setNotifyLost(bool on) { store(key("notifications/lost"), on); }

bool AppSettings::shareEnabled() const { return flag(key("share/enabled"), false); }
void AppSettings::setShareEnabled(bool on) { store(key("share/enabled"), on); }

QString AppSettings::shareCode() const { return text(key("share/code"), QString()); }
void AppSettings::setShareCode(const QString &code) { store(key("share/code"), code); }

int AppSettings::sharePort() const { return m_settings.value(key("share/port"), kDefaultSharePort).toInt(); }

// With nothing stored, gloss(1) looks up "appearance/light/gloss" and gives 60, while gloss(0)
// looks up "appearance/gloss" and gives 50.
int AppSettings::gloss(int mode) const
{
    return number(colourKey(mode, QStringLiteral("gloss")), shippedLook(mode).gloss, kLookMin, kLookMax);
}
void AppSettings::setGloss(int mode, int value)
{
    store(colourKey(mode, QStringLiteral("gloss")), std::clamp(value, kLookMin, kLookMax));
}

int AppSettings::bgGlow(int mode) const
{
    return number(colourKey(mode, QStringLiteral("bgGlow")), shippedLook(mode).bgGlow, kLookMin, kLookMax);
}
void AppSettings::setBgGlow(int mode, int value)
{
    store(colourKey(mode, QStringLiteral("bgGlow")), std::clamp(value, kLookMin, kLookMax));
}

QString AppSettings::glowColorA(int mode) const
{
    return text(colourKey(mode, QStringLiteral("glowA")), QString::fromUtf8(shippedLook(mode).glowA));
}
QString AppSettings::glowColorB(int mode) const
{
    return text(colourKey(mode, QStringLiteral("glowB")), QString::fromUtf8(shippedLook(mode).glowB));
}
// Writes the two colours with a single sync. The first goes straight to m_settings, so the
// observer has to be told by hand; the store call for the second must come last, as its sync
// covers both.
void AppSettings::setGlowColors(int mode, const QString &a, const QString &b)
{
    if (m_observer)
        m_observer(colourKey(mode, QStringLiteral("glowA")));
    m_settings.setValue(colourKey(mode, QStringLiteral("glowA")), a);
    store(colourKey(mode, QStringLiteral("glowB")), b);
}

// Storing an empty colour is not a reset: in dark mode it reads back as empty, not as "#0d0d0e".
// Removing the key under colourKey brings the shipped colour back.
QString AppSettings::baseColor(int mode) const
{
    return text(colourKey(mode, QStringLiteral("baseColor")), QString::fromUtf8(shippedLook(mode).baseColor));
}
void AppSettings::setBaseColor(int mode, const QString &color) { store(colourKey(mode, QStringLiteral("baseColor")), color); }

QString AppSettings::accentColor(int mode) const
{
    return text(colourKey(mode, QStringLiteral("accent")), QString::fromUtf8(shippedLook(mode).accent));
}
void AppSettings::setAccentColor(int mode, const QString &color) { store(colourKey(mode, QStringLiteral("accent")), color); }
