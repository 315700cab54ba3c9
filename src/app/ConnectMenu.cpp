/*
 * Builds one entry per found server, runs the menu modally and returns the choice as an index
 * carried in the entry's data, so the list must keep its order until that index is used.
 */
#include "app/ConnectMenu.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWidget>

QMenu *ConnectMenu::build(const QList<ComfyFound> &found, quint16 currentPort, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    for (int i = 0; i < found.size(); ++i) {
        QAction *entry = menu->addAction(ComfyFinder::describe(found.at(i)));
        entry->setCheckable(true);
        // Port 0 means the stored address is not on this PC; then no entry is checked.
        entry->setChecked(currentPort != 0 && found.at(i).port == currentPort);
        entry->setData(i);
    }
    return menu;
}

int ConnectMenu::choose(QWidget *anchor, const QList<ComfyFound> &found, quint16 currentPort)
{
    QPointer<QMenu> menu = build(found, currentPort, anchor);
    const QPoint at = anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QPoint();
    QAction *chosen = menu->exec(at);
    // The anchor, and the menu with it, may be gone once the menu's own event loop has ended.
    if (!menu)
        return -1;
    const int index = chosen ? chosen->data().toInt() : -1;
    delete menu;
    return index;
}
