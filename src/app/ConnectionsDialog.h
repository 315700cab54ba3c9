#pragma once

#include "app/ConnectionForm.h"
#include "widgets/PopupDialog.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class ComfyFinder;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
struct ComfyFound;

// The list of PCs that runs may be spread over: this PC first, then every added PC, each with
// its address, whether it answers and its fail reaction; a form below adds a PC. The dialog keeps
// no list of its own: every action is stored through Connections at once, and changed() tells
// the caller afterwards whether anything was.
//
//     ConnectionsDialog dialog(this);
//     dialog.exec();
//     if (dialog.changed()) ... tell every page ...
class ConnectionsDialog : public PopupDialog
{
    Q_OBJECT
public:
    explicit ConnectionsDialog(QWidget *parent);
    ~ConnectionsDialog() override;

    // Set by every stored change and by Refresh; never reset.
    bool changed() const { return changedFlag; }

    // Builds the rows again from the stored list and checks every enabled PC.
    void rebuild();
    void findOnThisPc();
    void removeConnection(const QString &id);
    void addConnection();
    void editConnection(const QString &id);
    // Asks the PC at `url` whether it answers and writes the outcome into `status`.
    void check(const QString &url, QLabel *status);

    // Its own finder, apart from the main window's; tests point it at a socket table.
    ComfyFinder *localFinder() const { return finder.get(); }

private:
    void foundOnThisPc(const QList<ComfyFound> &found);
    void toggleConnection(const QString &id, bool enabled);
    void storeReaction(const QString &id, const QString &value);
    void refuseAdd(const ConnectionForm::Verdict &verdict);
    void shake();
    // The height rule; `centre` also puts the dialog back on its parent's centre.
    void fitHeight(bool centre);
    // A notice under the form, with the dialog grown to show it.
    void showNotice(QLabel *label, const QString &text);
    void markChanged() { changedFlag = true; }

    QNetworkAccessManager *network = nullptr;
    QVBoxLayout *rowsLayout = nullptr;
    QScrollArea *scroll = nullptr;
    QWidget *content = nullptr;
    QLineEdit *nameEdit = nullptr;
    QLineEdit *addressEdit = nullptr;
    QPushButton *addButton = nullptr;
    QPushButton *findButton = nullptr;
    std::unique_ptr<ComfyFinder> finder;
    QLabel *messageLabel = nullptr;
    QLabel *hintLabel = nullptr;
    bool changedFlag = false;
    QPointer<QPropertyAnimation> shaking;
};
