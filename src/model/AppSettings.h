#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <functional>

// Typed access to the application's own settings, one getter per key with its default and range.
// Every getter reads through the settings store and every setter writes through it at once; no
// value is cached. The store holds the pairing code of the share proxy, so its file is kept
// readable by the owner only.
class AppSettings
{
public:
    // The look a colour mode ships with; empty colours mean "none" (the look code then uses
    // its built-in colours).
    struct ShippedLook
    {
        const char *baseColor;
        const char *accent;
        qint32 gloss;
        qint32 bgGlow;
        const char *glowA;
        const char *glowB;
    };

    static constexpr int kLightMode = 1; // every other mode value is dark

    static constexpr int kGlowWidthMin = 20;
    static constexpr int kGlowWidthMax = 150;
    static constexpr int kGlowDensityMin = 10;
    static constexpr int kGlowDensityMax = 200;
    static constexpr int kLookMin = 0; // gloss and background glow
    static constexpr int kLookMax = 100;
    static constexpr int kDefaultSharePort = 8189;

    static AppSettings &instance();
    static const ShippedLook &shippedLook(int mode);
    // "appearance/light/<name>" for the light mode, "appearance/<name>" for dark.
    static QString colourKey(int mode, const QString &name);

    QString language() const;
    void setLanguage(const QString &code);
    QString startupTheme() const;
    void setStartupTheme(const QString &theme);
    QString workflowsFolder() const;
    void setWorkflowsFolder(const QString &folder);
    QString comfyUrl() const;
    void setComfyUrl(const QString &url);
    bool autoConnect() const;
    void setAutoConnect(bool on);
    bool updateCheck() const;
    void setUpdateCheck(bool on);

    bool splashEnabled() const;
    void setSplashEnabled(bool on);
    bool glowEnabled() const;
    void setGlowEnabled(bool on);
    int glowWidth() const;
    void setGlowWidth(int width);
    int glowDensity() const;
    void setGlowDensity(int density);

    bool startFullScreen() const;
    void setStartFullScreen(bool on);
    QByteArray windowGeometry() const;
    void setWindowGeometry(const QByteArray &geometry);

    bool notificationsEnabled() const;
    void setNotificationsEnabled(bool on);
    bool notifyFinished() const;
    void setNotifyFinished(bool on);
    bool notifyFailed() const;
    void setNotifyFailed(bool on);
    bool notifyLost() const;
    void setNotifyLost(bool on);

    bool shareEnabled() const;
    void setShareEnabled(bool on);
    QString shareCode() const;
    void setShareCode(const QString &code);
    int sharePort() const; // set only from outside the application

    int gloss(int mode) const;
    void setGloss(int mode, int value);
    int bgGlow(int mode) const;
    void setBgGlow(int mode, int value);
    QString glowColorA(int mode) const;
    QString glowColorB(int mode) const;
    void setGlowColors(int mode, const QString &a, const QString &b);
    QString baseColor(int mode) const;
    void setBaseColor(int mode, const QString &color);
    QString accentColor(int mode) const;
    void setAccentColor(int mode, const QString &color);

    // Tests only: called with the key of every write, before it is written; empty to stop.
    void setWriteObserver(const std::function<void(const QString &key)> &observer);

    // False when the last write to the settings file failed.
    bool writeOk() const;
    QString fileName() const;

    // The keys other parts own ("connections/...", the per-profile keys of ProfileSettings) live in
    // this store too and go through these, never through a settings object of their own.
    QVariant value(const QString &key, const QVariant &fallback = QVariant()) const;
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);

    // Tests only: empties the store, so that every case of one process starts from the defaults.
    void resetForTests();

    AppSettings(const AppSettings &) = delete;
    AppSettings &operator=(const AppSettings &) = delete;

private:
    AppSettings();
    ~AppSettings() = default;

    QString text(const QString &key, const QString &fallback) const;
    bool flag(const QString &key, bool fallback) const;
    int number(const QString &key, int fallback, int min, int max) const;
    void store(const QString &key, const QVariant &value);
    void keepPrivate() const;

    QSettings m_settings;
    std::function<void(const QString &key)> m_observer;
};
