#pragma once

#include "comfy/ComfyConnection.h"

#include <QFrame>

class QLabel;

// One PC of the connections dialog: name, shown address, answer status and, for an added PC,
// its buttons; under them its fail reaction. The row only reports; the dialog stores.
class ConnectionRow : public QFrame
{
    Q_OBJECT
public:
    explicit ConnectionRow(const ComfyConnection &pc, QWidget *parent = nullptr);

    // Where the dialog writes the outcome of the address check.
    QLabel *statusLabel() const { return status; }

Q_SIGNALS:
    // The id and enabled state are those the row was built with.
    void toggleRequested(const QString &id, bool enabled);
    void editRequested(const QString &id);
    void removeRequested(const QString &id);
    // A reaction chosen by the user, also when it is the one already chosen.
    void reactionChosen(const QString &id, const QString &value);

private:
    QLabel *status = nullptr;
};
