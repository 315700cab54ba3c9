/*
 * Edits a copy of the PC and stores nothing itself. "Save" runs ConnectionForm::checkEdit() on the
 * fields; a passed check is kept as the verdict and closes the dialog, and the caller then writes
 * it to the list. Until then verdict() is a default one whose empty error makes ok() true, so
 * callers must go by the result of exec().
 */
#include "app/EditPcDialog.h"

#include "comfy/Connections.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

EditPcDialog::EditPcDialog(const ComfyConnection &entry, QWidget *parent)
    : PopupDialog(tr("Edit PC"), parent)
    , pc(entry)
{
    setMinimumWidth(520);
    body->addWidget(new QLabel(tr("Name")));
    nameField = new QLineEdit(pc.name);
    body->addWidget(nameField);

    auto *addressHelp =
        new QLabel(tr("Address and port, for example 192.168.1.20:8188 (with the pairing code if you use one)"));
    addressHelp->setWordWrap(true);
    body->addWidget(addressHelp);
    // The one place besides the share settings that shows a pairing code: the user may need to
    // change it.
    addressField = new QLineEdit(ConnectionForm::editableAddress(pc.url));
    body->addWidget(addressField);

    errorLabel = new QLabel;
    errorLabel->setStyleSheet(QStringLiteral("color:#e5484d;"));
    errorLabel->setTextFormat(Qt::PlainText);
    errorLabel->setWordWrap(true);
    errorLabel->hide();
    body->addWidget(errorLabel);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(tr("Cancel"));
    auto *saveButton = new QPushButton(tr("Save"));
    saveButton->setObjectName(QStringLiteral("primary"));
    for (QPushButton *b : {cancel, saveButton}) {
        b->setMinimumHeight(36);
        b->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(b);
    }
    // Return in either field presses Save.
    saveButton->setDefault(true);
    body->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(saveButton, &QPushButton::clicked, this, &EditPcDialog::save);
}

void EditPcDialog::save()
{
    // The id tells checkEdit() which listed PC is this one, and the old name is what an emptied
    // name field falls back to.
    const ConnectionForm::Verdict v = ConnectionForm::checkEdit(pc.id, pc.name, nameField->text(),
                                                                addressField->text(), Connections::allWithOff());
    if (!v.ok()) {
        errorLabel->setText(v.error);
        errorLabel->show();
        return;
    }
    // Kept before accept(), because the caller reads verdict() as soon as exec() returns.
    accepted = v;
    accept();
}
