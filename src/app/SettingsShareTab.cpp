/*
 * Lets the user run the share server and shows its state and connection strings. The tab keeps no
 * state of its own about the server: the guard's signals, the switch and load() lead to
 * refreshStatus(), which reads the guard afresh and rebuilds the display. A timer repeats the
 * search for ComfyUI while sharing is on and no port is known. The stored setting follows the
 * outcome of a switch, so a failed start is stored as off.
 */
#include "app/SettingsShareTab.h"

#include "app/ShareStatus.h"
#include "comfy/ShareGuard.h"
#include "common/Timing.h"
#include "model/AppSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Rich text is set explicitly so that the <b> tags in the translated notes are rendered without
// relying on Qt's format detection.
QLabel *note(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    return label;
}

} // namespace

SettingsShareTab::SettingsShareTab(ShareGuard &shareGuard, QWidget *parent)
    : QWidget(parent)
    , guard(shareGuard)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(12);

    auto *intro = new QLabel(QCoreApplication::translate(
        "SettingsDialog", "Use this on the helper PC. Start ComfyUI as usual, switch sharing on, and copy the code to "
                          "the main PC (Connect button, \"+\")."), this);
    intro->setObjectName(QStringLiteral("muted"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    share = new QCheckBox(QCoreApplication::translate("SettingsDialog", "Share this PC"), this);
    layout->addWidget(share);

    // Plain text: the status can carry a system error text.
    status = new QLabel(this);
    status->setWordWrap(true);
    status->setTextFormat(Qt::PlainText);
    layout->addWidget(status);

    codeTitle = new QLabel(QCoreApplication::translate("SettingsDialog", "Connection code for the other PC:"), this);
    layout->addWidget(codeTitle);
    auto *row = new QHBoxLayout;
    codes = new QComboBox(this);
    codes->setMinimumHeight(36);
    copy = new QPushButton(QCoreApplication::translate("SettingsDialog", "Copy"), this);
    copy->setMinimumHeight(36);
    newCode = new QPushButton(QCoreApplication::translate("SettingsDialog", "New code"), this);
    newCode->setMinimumHeight(36);
    row->addWidget(codes, 1);
    row->addWidget(copy);
    row->addWidget(newCode);
    layout->addLayout(row);

    QLabel *firewall = note(QCoreApplication::translate(
        "SettingsDialog", "Allow Quorvantel in the firewall for <b>private networks</b>. A new code stops the old one. "
                          "Closing the app stops sharing."), this);
    firewall->setObjectName(QStringLiteral("muted"));
    layout->addWidget(firewall);
    QLabel *trust = note(QCoreApplication::translate(
        "SettingsDialog",
        "<b>Use sharing only on a network you trust</b> (your home or office network, or a private VPN such as "
        "Tailscale). On public Wi-Fi (café, hotel, airport) others on the same network could read the code. Only "
        "PCs on a private network are let in, and they can only send scenes and fetch results: installing nodes or "
        "changing files on this PC is not possible. If you think someone else knows the code, press "
        "<b>New code</b>."), this);
    trust->setStyleSheet(QString::fromLatin1(ShareStatus::kOrange));
    layout->addWidget(trust);
    QLabel *heavy = note(QCoreApplication::translate(
        "SettingsDialog", "<b>Sharing puts this PC under heavy load.</b> Use it with caution if your PC may not handle "
                          "it: check cooling, power and free disk space, and keep backups of important files."), this);
    heavy->setStyleSheet(QString::fromLatin1(ShareStatus::kOrange));
    layout->addWidget(heavy);
    layout->addStretch();

    connect(&guard, &ShareGuard::changed, this, &SettingsShareTab::refreshStatus);
    // A search that finds nothing leaves the port at 0 and the guard quiet, yet the status moves
    // on from "Looking for ComfyUI..." once the first search has ended.
    connect(guard.finder(), &ComfyFinder::finished, this, &SettingsShareTab::refreshStatus);
    // The timer runs as long as the tab exists, and the check at each tick decides whether there
    // is work: nothing is searched while sharing is off or once a port is known.
    searchAgain = new QTimer(this);
    searchAgain->setInterval(Timing::ms(kSearchAgainMs));
    connect(searchAgain, &QTimer::timeout, this, [this] {
        if (guard.isListening() && guard.comfyPort() == 0)
            guard.findComfy();
    });
    searchAgain->start();
    // Connected before load() runs, which is why load() has to block the box's signals.
    connect(share, &QCheckBox::toggled, this, &SettingsShareTab::switched);
    connect(copy, &QPushButton::clicked, this, &SettingsShareTab::copyCode);
    connect(newCode, &QPushButton::clicked, this, [this] { guard.newCode(); });
    load();
}

void SettingsShareTab::load()
{
    // Sharing stored as on whose server did not start shows as off.
    const QSignalBlocker block(share);
    share->setChecked(AppSettings::instance().shareEnabled() && guard.isListening());
    refreshStatus();
}

void SettingsShareTab::refreshStatus()
{
    const ShareStatus::Shown shown = ShareStatus::describe(ShareStatus::read(guard));
    status->setText(shown.text);
    status->setStyleSheet(shown.styleSheet);

    const bool listening = guard.isListening();
    // The list is rebuilt on each refresh, so the selected text is remembered first and looked up
    // again afterwards. Otherwise a status change would throw the user's choice of address back to
    // the first entry.
    const QString previous = codes->currentText();
    codes->clear();
    if (listening) {
        const QStringList strings = guard.connectionStrings();
        for (const QString &s : strings)
            codes->addItem(s, s);
        // The placeholder keeps the list from being blank while listening without an address. It
        // has no "/k/" in it, so copyCode() ignores it.
        if (strings.isEmpty())
            codes->addItem(QCoreApplication::translate("SettingsDialog",
                                                       "No network address found: is this PC connected to a network?"));
        // After a new code the old string may be gone; findText() then gives -1 and the first
        // entry stays selected.
        const int again = codes->findText(previous);
        if (again >= 0)
            codes->setCurrentIndex(again);
    }
    // The casts give the braced list one common element type, which the loop needs because the
    // four pointers differ in class.
    for (QWidget *w : {static_cast<QWidget *>(codeTitle), static_cast<QWidget *>(codes), static_cast<QWidget *>(copy),
                       static_cast<QWidget *>(newCode)})
        w->setEnabled(listening);
}

// Runs on the user's click. The setting is written after start() has answered, and the final
// refresh shows either the running state or the error of the failed start.
void SettingsShareTab::switched(bool on)
{
    AppSettings &s = AppSettings::instance();
    if (on) {
        if (guard.start()) {
            s.setShareEnabled(true);
        } else {
            // Unticking the box would send toggled(false) and enter this method again, calling
            // guard.stop() for a server that did not start.
            const QSignalBlocker block(share);
            share->setChecked(false);
            s.setShareEnabled(false);
        }
    } else {
        guard.stop();
        s.setShareEnabled(false);
    }
    refreshStatus();
}

void SettingsShareTab::copyCode()
{
    // Lets through real connection strings only; an empty list or the placeholder leaves the
    // clipboard and the button text untouched.
    const QString text = codes->currentText();
    if (!text.contains(QLatin1String("/k/")))
        return;
    QGuiApplication::clipboard()->setText(text);
    copy->setText(QCoreApplication::translate("SettingsDialog", "Copied"));
    // The button is the timer's context object, so the delayed call is dropped if the dialog
    // closes and deletes the button first.
    QTimer::singleShot(Timing::ms(kCopiedMs), copy,
                       [this] { copy->setText(QCoreApplication::translate("SettingsDialog", "Copy")); });
}
