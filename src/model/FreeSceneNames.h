#pragma once

#include "model/Scene.h"

#include <QList>
#include <QSet>
#include <QString>

// Hands out default names for new scenes: each call the default name of the smallest index at or
// above the one after the last name given (at first: the number of existing scenes) that no
// existing scene carries, trimmed and in any letter case. Holds its own data, so once built it
// may run on any thread.
class FreeSceneNames
{
public:
    // `pattern` is the translated default name with its number marker, as
    // SceneTools::sceneNamePattern() gives it.
    FreeSceneNames(const QList<Scene> &existing, const QString &pattern);

    QString next();
    // The default name of index `index`, exactly as SceneTools::defaultSceneName makes it.
    QString nameOf(int index) const;

private:
    QString m_pattern;
    // With a single plain "%1" in the pattern, a name is prefix + number + suffix, and a used name
    // is remembered as the index it stands for: no text is lower-cased or hashed per new scene.
    bool m_split = false;
    QString m_prefix, m_suffix;
    QSet<int> m_takenIndexes;
    QSet<QString> m_usedNames; // any other pattern: the lower-cased names, as they are compared
    int m_next = 0;
};
