#pragma once

#include "comfy/ComfyConnection.h"
#include "comfy/ComfyFinder.h"
#include "comfy/ComfyUiClient.h"

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

// The header's Connect button and everything that follows the link to this PC's ComfyUI: a
// click looks for ComfyUI on this PC first and never connects straight to the stored address;
// a failed link on this PC is looked for again every 8 s while automatic connection is on. It
// owns the link and the finder and shows nothing itself: the window shows what its signals say
// and connects every page to pageLog and comfyDisconnected.
class ComfyLinkControl : public QObject
{
    Q_OBJECT

public:
    // What the Connect button and the hint show for a link state; an empty hint is hidden.
    struct Display
    {
        QString caption;
        QString state; // the button's "state" property the style sheet reads
        QString hint;
    };
    static Display display(ComfyUiClient::State state, const QUrl &watched);

    // The found servers the button may offer: not one whose port an added PC's address on this
    // PC uses already. Found order is kept.
    static QList<ComfyFound> candidates(const QList<ComfyFound> &found, const QList<ComfyConnection> &extras);

    static QString lookingCaption();
    static QString noneFoundHint();
    static QString allAddedHint();
    static QString foundLine(const ComfyFound &found);

    // Asks the user which of several servers to use: the index into `candidates`, or -1 when
    // none was chosen. `currentPort` is the stored address's port on this PC (0 when not here).
    using Chooser = std::function<int(const QList<ComfyFound> &candidates, quint16 currentPort)>;

    explicit ComfyLinkControl(QObject *parent = nullptr);

    ComfyUiClient &client() { return m_client; }
    ComfyFinder &finder() { return m_finder; }
    const QTimer &rescanTimer() const { return m_rescan; }
    bool isConnected() const { return m_client.state == ComfyUiClient::Connected; }
    // The running scan was started by the Connect button.
    bool isUserScan() const { return m_userScan; }
    // What the button and the hint show now.
    const Display &shown() const { return m_shown; }

    // Without a chooser a choice among several servers is never made.
    void setChooser(Chooser chooser) { m_chooser = std::move(chooser); }

public Q_SLOTS:
    void connectClicked();
    // Connects to the stored address; the link ignores it while it is connecting.
    void startConnect();
    // The end of a scan, automatic or the user's.
    void comfyFound(const QList<ComfyFound> &found);

Q_SIGNALS:
    // The button's caption and "state" property changed.
    void buttonChanged(const QString &caption, const QString &state);
    // Only the caption changed; the state stays.
    void captionChanged(const QString &caption);
    // Empty: hide the hint.
    void hintChanged(const QString &hint);
    // A line for the activity log of every page.
    void pageLog(const QString &text);
    // The user disconnected the link: every page stops its run.
    void comfyDisconnected();

private:
    void stateChanged(ComfyUiClient::State state, const QString &message);
    void rescan();
    void use(const ComfyFound &found, bool announce);
    void showButton(const QString &caption, const QString &state);
    void showCaption(const QString &caption);
    void showHint(const QString &hint);

    ComfyUiClient m_client;
    ComfyFinder m_finder;
    QTimer m_rescan;
    bool m_userScan = false;
    Display m_shown;
    Chooser m_chooser;
};
