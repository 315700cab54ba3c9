#pragma once

#include "comfy/ComfyFinder.h"

#include <QList>
#include <QtGlobal>

class QMenu;
class QWidget;

// The pop-up menu under the Connect button when the scan found several ComfyUI servers on this
// PC: one checkable entry per server, the one on the stored port checked.
class ConnectMenu
{
public:
    // The menu, not shown; each entry's data is its index into `found`.
    static QMenu *build(const QList<ComfyFound> &found, quint16 currentPort, QWidget *parent);
    // Opens the menu at the bottom-left corner of `anchor` and waits: the index of the chosen
    // server, or -1 when the menu was closed without a choice.
    static int choose(QWidget *anchor, const QList<ComfyFound> &found, quint16 currentPort);

private:
    ConnectMenu() = delete;
};
