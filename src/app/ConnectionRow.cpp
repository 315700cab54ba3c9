/*
 * Builds the widgets of one row from a ComfyConnection, all in the constructor. For a new name,
 * address or enabled state ConnectionsDialog throws the row away and builds another. Clicks leave
 * as signals that carry the id, and the outcome of the address check arrives from outside through
 * statusLabel().
 */
#include "app/ConnectionRow.h"

#include "app/ConnectionForm.h"
#include "app/FailCombo.h"
#include "comfy/AddressCheck.h"
#include "comfy/Connections.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
QLabel *mutedLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("muted"));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton *smallButton(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setObjectName(QStringLiteral("small"));
    button->setMinimumHeight(28);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    return button;
}
} // namespace

ConnectionRow::ConnectionRow(const ComfyConnection &pc, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("statBox"));
    setMinimumHeight(44);
    const bool thisPc = pc.id == Connections::kMainId;
    // This PC counts as enabled whatever its stored flag says, as its row has no toggle.
    const bool enabled = thisPc || pc.enabled;

    auto *lines = new QVBoxLayout(this);
    lines->setContentsMargins(10, 8, 10, 8);
    lines->setSpacing(6);

    auto *first = new QHBoxLayout;
    // The name is rich text for the sake of the bold, so it is escaped first; angle brackets in a
    // name would otherwise be read as markup.
    auto *name = new QLabel(QStringLiteral("<b>%1</b>").arg(pc.name.toHtmlEscaped()));
    name->setTextFormat(Qt::RichText);
    auto *address = mutedLabel(ConnectionForm::rowAddress(pc.url));
    status = mutedLabel(enabled ? tr("checking...") : tr("disconnected"));
    // Room for the longest status, so the row keeps its width when the answer comes.
    status->ensurePolished(); // the font of the style sheet, not the default one
    int statusWidth = 0;
    for (const QString &text : {tr("checking..."), tr("disconnected"), AddressCheck::statusText(true),
                                AddressCheck::statusText(false)})
        statusWidth = std::max(statusWidth, status->fontMetrics().horizontalAdvance(text));
    status->setMinimumWidth(statusWidth + 2);
    status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    first->addWidget(name, 0);
    first->addWidget(address, 1);
    first->addWidget(status, 0);

    if (thisPc) {
        first->addWidget(mutedLabel(tr("set with the Connect button")));
    } else {
        // The lambdas outlive the constructor and `pc` is only a reference, so they keep the id by
        // value.
        const QString id = pc.id;
        auto *toggle = smallButton(enabled ? tr("Disconnect") : tr("Connect"));
        toggle->setToolTip(tr("Disconnect stops every profile from using this PC. Its name and address stay in "
                              "the list; Connect brings it back."));
        auto *edit = smallButton(tr("Edit"));
        auto *remove = smallButton(tr("Remove"));
        // Passes the state the row shows, not the wanted one;
        // ConnectionsDialog::toggleConnection() inverts it.
        connect(toggle, &QPushButton::clicked, this, [this, id, enabled] { Q_EMIT toggleRequested(id, enabled); });
        connect(edit, &QPushButton::clicked, this, [this, id] { Q_EMIT editRequested(id); });
        connect(remove, &QPushButton::clicked, this, [this, id] { Q_EMIT removeRequested(id); });
        first->addWidget(toggle);
        first->addWidget(edit);
        first->addWidget(remove);
    }
    lines->addLayout(first);

    auto *second = new QHBoxLayout;
    second->addWidget(mutedLabel(tr("If this PC stops during a run:")), 0);
    auto *combo = new FailCombo(thisPc, pc.onFail);
    second->addWidget(combo, 1);
    lines->addLayout(second);
    const QString id = pc.id;
    // activated comes from the user's choice only, so an index set in code stores nothing.
    connect(combo, &QComboBox::activated, this,
            [this, id, combo](int index) { Q_EMIT reactionChosen(id, combo->itemData(index).toString()); });

    // Greys out the name, address and reaction but leaves the buttons alone, so a disconnected PC
    // can still be connected, edited or removed.
    if (!enabled) {
        name->setEnabled(false);
        address->setEnabled(false);
        combo->setEnabled(false);
    }
}
