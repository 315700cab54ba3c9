#include "platform/PackagedInstall.h"

#include <QDir>
#include <QFileInfo>

PackagedInstall::PackagedInstall(const QString &root, const QProcessEnvironment &environment)
    : m_root(root)
    , m_environment(environment)
{
}

bool PackagedInstall::packaged() const
{
    // Flatpak sets FLATPAK_ID and mounts /.flatpak-info in every sandbox; Snap sets SNAP to the
    // mounted package. A variable that is set but empty says nothing.
    if (!m_environment.value(QStringLiteral("FLATPAK_ID")).isEmpty())
        return true;
    if (QFileInfo(QDir(m_root).filePath(QStringLiteral(".flatpak-info"))).isFile())
        return true;
    return !m_environment.value(QStringLiteral("SNAP")).isEmpty();
}
