#pragma once

#include "comfy/ComfyConnection.h"
#include "comfy/ComfyFinder.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

// What the connections dialog decides about the PCs typed into its forms: which address and name
// are accepted, the default name of a new PC, how an address is shown in a row, the fail
// reactions a PC may have and what "Find on this PC" fills in. No widget; the dialog shows it.
class ConnectionForm
{
    // Its texts are the connections dialog's.
    Q_DECLARE_TR_FUNCTIONS(ConnectionsDialog)

public:
    enum class Field { None, Name, Address };

    struct Verdict
    {
        QString error;              // empty when the input is accepted
        Field field = Field::None;  // the field a refusal points at
        QString url;                // the address in stored form
        QString name;               // the name to store
        bool ok() const { return error.isEmpty(); }
    };

    struct Reaction
    {
        QString value; // "any", "main" or "stop"
        QString text;
    };

    struct FindResult
    {
        QString name;    // empty: nothing to fill in
        QString address;
        QString message; // empty: nothing to say
    };

    // A new PC from the add form, checked against every listed PC (this PC first). Without a
    // typed name it gets defaultName().
    static Verdict checkAdd(const QString &typedName, const QString &typedAddress,
                            const QList<ComfyConnection> &listed);
    // The added PC `id` with a new name and address, checked against the other listed PCs. An
    // empty name keeps `storedName`.
    static Verdict checkEdit(const QString &id, const QString &storedName, const QString &typedName,
                             const QString &typedAddress, const QList<ComfyConnection> &listed);
    // "PC n" with the lowest n from 2 up that no listed PC is called.
    static QString defaultName(const QList<ComfyConnection> &listed);

    // The stored address as the edit form offers it: without "http://".
    static QString editableAddress(const QString &stored);
    // The address of a row: scheme, host and port, and a note instead of a pairing code.
    static QString rowAddress(const QString &url);

    // The fail reactions in the order offered; "main" only for an added PC.
    static QList<Reaction> failReactions(bool thisPc);
    // The index of `value` among `reactions`, 0 when it is none of them.
    static int reactionIndex(const QList<Reaction> &reactions, const QString &value);

    // The found servers whose port none of `addresses` on this PC uses, in the order found.
    static QList<ComfyFound> notTaken(const QList<ComfyFound> &found, const QStringList &addresses);
    // What "Find on this PC" fills in and says after the finder reported `found`.
    static FindResult findResult(const QList<ComfyFound> &found, const QList<ComfyConnection> &listed);

private:
    ConnectionForm() = delete;
};
