#pragma once

#include <QFrame>
#include <QPoint>
#include <QString>

class ProfileItemWidget;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// The sidebar of the main window: "+ Add profile", "Import profile..." and the list of profiles,
// one row per profile in the order they were added, the profile id in the row's user role and a
// ProfileItemWidget as the row's widget. It keeps only the rows; the window keeps them in step
// with the store and the pages.
class ProfileSidebar : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kWidth = 236;
    static constexpr int kRowHeight = 42;
    static constexpr int kIdRole = Qt::UserRole;

    explicit ProfileSidebar(QWidget *parent = nullptr);

    // Appends a row; the name is shown as typed.
    ProfileItemWidget *addEntry(const QString &id, const QString &name);
    // Takes the first row of the id out and deletes it; nothing for an unknown id.
    void removeEntry(const QString &id);
    // The first row whose id is `id`, from the top; null when there is none.
    QListWidgetItem *itemForProfile(const QString &id) const;
    ProfileItemWidget *entryFor(const QString &id) const;
    ProfileItemWidget *entryAt(int row) const;
    QString idAt(int row) const;
    // The row under a point of the list's viewport; empty when there is none.
    QString idAtPoint(const QPoint &viewportPos) const;
    QPoint globalPoint(const QPoint &viewportPos) const;
    int rowCount() const;
    QString currentId() const;
    // Makes the row of the id current, which shows its page; false for an unknown id.
    bool select(const QString &id);
    void selectRow(int row);

    QPushButton *addButton() const { return m_addButton; }
    QPushButton *importButton() const { return m_importButton; }
    QListWidget *list() const { return m_list; }

public Q_SLOTS:
    // The open-file dialog of "Import profile..."; a chosen file goes out through importChosen.
    void chooseImportFile();

Q_SIGNALS:
    void addClicked();
    void importChosen(const QString &path);
    void currentChanged(QListWidgetItem *current);
    // A right click on the list, at this point of its viewport.
    void menuRequested(const QPoint &viewportPos);
    void closeRequested(const QString &id);

private:
    QPushButton *m_addButton = nullptr;
    QPushButton *m_importButton = nullptr;
    QListWidget *m_list = nullptr;
};
