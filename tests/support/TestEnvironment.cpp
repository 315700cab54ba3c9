/*
 * Moves the home, XDG folders, proxy settings and locale of the process to a throwaway folder and
 * fixed values before Qt reads them. The folder's path sits in one file-level string, which serves
 * as the already-done flag, as the answer of root() and as the target of the exit handler that
 * deletes the tree. setUp() has to run before the application object is built, as Qt reads the
 * platform and locale variables there.
 */
#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QLocale>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QStandardPaths>

#include <clocale>
#include <cstdlib>
#include <ftw.h>
#include <unistd.h>

namespace {
QString g_root;

int removeEntry(const char *path, const struct stat *, int, struct FTW *)
{
    ::remove(path);
    // Zero tells nftw to go on, so one entry that cannot be removed does not end the walk.
    return 0;
}

void removeRoot()
{
    // FTW_DEPTH hands over a folder after its contents, so it is empty by then; FTW_PHYS keeps the
    // walk from following links out of the tree.
    if (!g_root.isEmpty())
        ::nftw(QFile::encodeName(g_root).constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void setEnv(const char *name, const QString &value)
{
    ::setenv(name, QFile::encodeName(value).constData(), 1);
}
} // namespace

void TestEnvironment::setUp()
{
    if (!g_root.isEmpty())
        return;
    QByteArray templ = QDir::tempPath().toLocal8Bit() + "/qv-test-XXXXXX";
    if (!::mkdtemp(templ.data()))
        std::abort();
    // mkdtemp has replaced the X characters in place, so templ now holds the real path.
    g_root = QString::fromLocal8Bit(templ);
    std::atexit(removeRoot);

    const QString home = g_root + QLatin1String("/home");
    QDir().mkpath(home);
    QDir().mkpath(g_root + QLatin1String("/runtime"));
    QFile::setPermissions(g_root + QLatin1String("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setEnv("HOME", home);
    setEnv("XDG_CONFIG_HOME", home + QLatin1String("/.config"));
    setEnv("XDG_DATA_HOME", home + QLatin1String("/.local/share"));
    setEnv("XDG_CACHE_HOME", home + QLatin1String("/.cache"));
    setEnv("XDG_RUNTIME_DIR", g_root + QLatin1String("/runtime"));
    for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"})
        ::unsetenv(name);
    ::setenv("QT_QPA_PLATFORM", ::getenv("QT_QPA_PLATFORM") ? ::getenv("QT_QPA_PLATFORM") : "offscreen", 1);

    // A UTF-8 English locale; C.UTF-8 exists on every Debian system when en_US.UTF-8 was not generated.
    ::setenv("LANGUAGE", "en", 1);
    if (std::setlocale(LC_ALL, "en_US.UTF-8")) {
        ::setenv("LANG", "en_US.UTF-8", 1);
        ::setenv("LC_ALL", "en_US.UTF-8", 1);
    } else {
        ::setenv("LANG", "C.UTF-8", 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        std::setlocale(LC_ALL, "C.UTF-8");
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    QStandardPaths::setTestModeEnabled(true);
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

QString TestEnvironment::root()
{
    return g_root;
}
