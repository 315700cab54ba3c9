#pragma once

#include <QMetaType>
#include <QtGlobal>

// How fetching a saved workflow as an API graph ended; travels in ComfyWorkflowSource::graphReady.
enum class GraphStatus : qint32 {
    Ready = 0,        // converted, or the newest run of it in the history used the current file
    NotInHistory = 1, // not convertible and no recent run used it
    Outdated = 2,     // the newest run of it used another version of the file
    Unreachable = 3,  // no connection to ComfyUI
    NotDelivered = 4, // ComfyUI answered with an error or an empty workflow
};

Q_DECLARE_METATYPE(GraphStatus)
