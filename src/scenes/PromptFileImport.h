#pragma once

#include "model/PromptFileReader.h"

#include <QObject>
#include <QString>

template<typename T>
class QFutureWatcher;

// Reads one prompt file at a time for a prompt box on the thread pool, so that a large file
// never holds up the window, and reports the result on this object's thread. A result that
// arrives after this object is gone is dropped with its watcher.
class PromptFileImport : public QObject
{
    Q_OBJECT

public:
    explicit PromptFileImport(QObject *parent = nullptr);

    // Starts reading for box `slot`; false (nothing started) while another file is being read.
    bool start(int slot, const QString &path, int ordinal, bool negative);
    bool busy() const { return m_busy; }

Q_SIGNALS:
    void finished(int slot, const PromptFileReader::Result &result);

private:
    bool m_busy = false;
};
