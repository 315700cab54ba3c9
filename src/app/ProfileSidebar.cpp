/*
 * Lists the profiles as rows and passes the user's choices on as signals, without adding or
 * removing a row in answer to a click. Each row is a list item that holds the profile id under
 * kIdRole, with a ProfileItemWidget laid over it. Lookups by id, row or point all go through the
 * item's id, so rows need no separate index that could fall out of step.
 */
#include "app/ProfileSidebar.h"

#include "app/MainWindow.h"
#include "app/ProfileItemWidget.h"

#include <QFileDialog>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

ProfileSidebar::ProfileSidebar(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("sidebar"));
    setFixedWidth(kWidth);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *inner = new QWidget;
    outer->addWidget(inner, 1);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    m_addButton = new QPushButton(MainWindow::tr("+ Add profile"));
    m_addButton->setObjectName(QStringLiteral("addProfile"));
    m_addButton->setCursor(Qt::PointingHandCursor);
    column->addWidget(m_addButton);

    m_importButton = new QPushButton(MainWindow::tr("Import profile..."));
    m_importButton->setCursor(Qt::PointingHandCursor);
    m_importButton->setToolTip(MainWindow::tr("Load a profile file that was exported before."));
    column->addWidget(m_importButton);

    m_list = new QListWidget;
    m_list->setSpacing(2);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    column->addWidget(m_list, 1);

    connect(m_addButton, &QPushButton::clicked, this, &ProfileSidebar::addClicked);
    connect(m_importButton, &QPushButton::clicked, this, &ProfileSidebar::chooseImportFile);
    connect(m_list, &QListWidget::customContextMenuRequested, this, &ProfileSidebar::menuRequested);
    // Drops the previous item from the list's signal. The current one is null when no row is left,
    // so receivers must expect that.
    connect(m_list, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem *current) { Q_EMIT currentChanged(current); });
}

void ProfileSidebar::chooseImportFile()
{
    const QString path = QFileDialog::getOpenFileName(window(), MainWindow::tr("Import profile file"), QString(),
                                                      MainWindow::tr("Quorvantel profile (*.json)"));
    // A cancelled dialog returns an empty path, and then nothing is emitted.
    if (!path.isEmpty())
        Q_EMIT importChosen(path);
}

ProfileItemWidget *ProfileSidebar::addEntry(const QString &id, const QString &name)
{
    auto *item = new QListWidgetItem;
    item->setData(kIdRole, id);
    // The width of 0 asks for no horizontal room, so a row does not widen the list; only the
    // height counts.
    item->setSizeHint(QSize(0, kRowHeight));
    m_list->addItem(item);
    auto *entry = new ProfileItemWidget(id, name, nullptr);
    // The item has to be in the list by now, since the widget is attached to the item's place in
    // it. The list takes over the widget, which is why it was made without a parent.
    m_list->setItemWidget(item, entry);
    connect(entry, &ProfileItemWidget::closeRequested, this, &ProfileSidebar::closeRequested);
    return entry;
}

void ProfileSidebar::removeEntry(const QString &id)
{
    QListWidgetItem *item = itemForProfile(id);
    if (!item)
        return;
    // takeItem hands the item back to the caller, who must delete it. Taking the current row makes
    // the list choose another, so currentChanged can fire from within this call.
    delete m_list->takeItem(m_list->row(item));
}

QListWidgetItem *ProfileSidebar::itemForProfile(const QString &id) const
{
    // Walks the rows from the top, so the cost grows with the number of profiles and the first
    // match wins.
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        if (item->data(kIdRole).toString() == id)
            return item;
    }
    return nullptr;
}

ProfileItemWidget *ProfileSidebar::entryFor(const QString &id) const
{
    QListWidgetItem *item = itemForProfile(id);
    return item ? qobject_cast<ProfileItemWidget *>(m_list->itemWidget(item)) : nullptr;
}

ProfileItemWidget *ProfileSidebar::entryAt(int row) const
{
    // The list returns null for a row outside its range, so such a row gives no entry here and an
    // empty id in idAt.
    QListWidgetItem *item = m_list->item(row);
    return item ? qobject_cast<ProfileItemWidget *>(m_list->itemWidget(item)) : nullptr;
}

QString ProfileSidebar::idAt(int row) const
{
    QListWidgetItem *item = m_list->item(row);
    return item ? item->data(kIdRole).toString() : QString();
}

QString ProfileSidebar::idAtPoint(const QPoint &viewportPos) const
{
    // Expects viewport coordinates, which is what the list's context menu signal delivers. A point
    // below the last row has no item and gives an empty id.
    QListWidgetItem *item = m_list->itemAt(viewportPos);
    return item ? item->data(kIdRole).toString() : QString();
}

QPoint ProfileSidebar::globalPoint(const QPoint &viewportPos) const
{
    // Maps from the viewport, not from the list, whose frame would shift the point.
    return m_list->viewport()->mapToGlobal(viewportPos);
}

int ProfileSidebar::rowCount() const
{
    return m_list->count();
}

QString ProfileSidebar::currentId() const
{
    QListWidgetItem *item = m_list->currentItem();
    return item ? item->data(kIdRole).toString() : QString();
}

bool ProfileSidebar::select(const QString &id)
{
    QListWidgetItem *item = itemForProfile(id);
    if (!item)
        return false;
    // Emits currentChanged only if the current row really changes. Selecting the row that is
    // already current still returns true, but no signal follows.
    m_list->setCurrentItem(item);
    return true;
}

void ProfileSidebar::selectRow(int row)
{
    m_list->setCurrentRow(row);
}
