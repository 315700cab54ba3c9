#pragma once

#include "app/PageReading.h"

#include <QList>
#include <QMap>
#include <QStackedWidget>
#include <QString>

class ProfilePage;
class ProfileStore;
class QLabel;

// The page area of the main window: "Add a profile to get started." while no profile is
// selected, else the project page of the selected profile. It owns one page per profile, kept by
// profile id (in id order, which is the order every "each page" step follows).
class PageStack : public QStackedWidget
{
    Q_OBJECT

public:
    explicit PageStack(QWidget *parent = nullptr);

    // Takes the page (made without a parent) under its profile id; a page stored under that id
    // before goes.
    void addPage(ProfilePage *page);
    // Erases the page of the id and deletes it once the current event is over.
    void removePage(const QString &id);
    ProfilePage *page(const QString &id) const;
    // In profile id order.
    QList<ProfilePage *> pages() const { return m_pages.values(); }
    int pageCount() const { return int(m_pages.size()); }

    // Nothing happens for an id without a page.
    void showPage(const QString &id);
    void showEmpty();
    QLabel *emptyLabel() const { return m_emptyLabel; }

    // What the header reads of a page, with the profile's stored name.
    static PageReading readingOf(const ProfilePage &page, const ProfileStore &store);
    QList<PageReading> readings(const ProfileStore &store) const;
    // Running, paused or waiting for its PCs.
    static bool isBusy(const ProfilePage &page);
    bool isBusy(const QString &id) const;
    bool anyBusy() const;

private:
    QLabel *m_emptyLabel = nullptr;
    QMap<QString, ProfilePage *> m_pages;
};
