#pragma once

#include <QWidget>

// The "About" tab: the product line with the version, and the notice on the Qt toolkit with its
// licence and source links, which open in the system browser.
class SettingsAboutTab : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsAboutTab(QWidget *parent = nullptr);

    void load() {}
    void save() {}

    static QString productText(const QString &version);
    static QString qtNotice(const QString &qtVersion);
};
