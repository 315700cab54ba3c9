#pragma once

#include <QProcessEnvironment>
#include <QString>

// Whether the program runs from a store package, which updates itself and so never looks for a
// new version. Files are read below a root folder, "/" in production.
class PackagedInstall
{
public:
    explicit PackagedInstall(const QString &root = QStringLiteral("/"),
                             const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

    bool packaged() const;

private:
    QString m_root;
    QProcessEnvironment m_environment;
};
