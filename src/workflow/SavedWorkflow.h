#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One workflow saved inside ComfyUI, as its user-data listing names it.
class SavedWorkflow
{
public:
    QString path;      // relative to the server's workflows folder, "/" between folders, ends in ".json"
    qint64 modified = 0; // the server's modification time in whole seconds; 0 when it gave none

    // The path without a trailing ".json" in any letter case.
    QString displayName() const;
};

Q_DECLARE_METATYPE(SavedWorkflow)
Q_DECLARE_METATYPE(QList<SavedWorkflow>)
