#pragma once

#include <QCoreApplication>
#include <QString>

class ProfileStore;

// Which box closing or restarting the application shows. Nothing is saved or asked while a
// profile is busy. Otherwise the window saves every page and the profiles file first and passes
// the store's result: the question may say that everything is saved only when it is, and a
// failed write is said plainly, with Cancel as the default answer.
//
//     const bool busy = ...any page busy...;
//     bool saved = true;
//     if (!busy) { ...every page's saveNow()...; saved = store.save(); }
//     switch (CloseDecision::box(CloseDecision::Purpose::Close, busy, saved)) { ... }
class CloseDecision
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    enum class Purpose { Close, Restart };

    enum class Box {
        None,    // go on at once (a restart whose save went through)
        Busy,    // warning "Generation is running"; nothing closes
        Confirm, // question "Close Quorvantel": "Close app" (default) or "Cancel"
        Unsaved, // warning that the profiles file could not be written: go on anyway, or "Cancel" (default)
    };

    static Box box(Purpose purpose, bool anyBusy, bool saved);

    // Whether the window goes on after the box: `accepted` is true when the user chose the box's
    // go-on button ("Close app", "Close anyway", "Restart anyway").
    static bool proceeds(Box box, bool accepted);

    // The texts of a box; `saveError` is the store's reason for the failed write.
    static QString title(Purpose purpose, Box box);
    static QString text(Purpose purpose, Box box, const QString &saveError);
    // The go-on button of Confirm and Unsaved; empty for the others, which show Ok alone.
    static QString proceedButton(Purpose purpose, Box box);
    static QString cancelButton();

    // The reason to show in Unsaved: the store's last write error, or its load notice while it
    // refuses every write.
    static QString saveErrorOf(const ProfileStore &store);

private:
    CloseDecision() = delete;
};
