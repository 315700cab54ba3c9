#pragma once

#include "app/ConnectionForm.h"
#include "comfy/ComfyConnection.h"
#include "widgets/PopupDialog.h"

class QLabel;
class QLineEdit;

// Edits the name and address of an added PC. "Save" checks them against the other listed PCs
// and stays open with the reason when they are refused; accepted, verdict() holds what to store.
class EditPcDialog : public PopupDialog
{
    Q_OBJECT
public:
    EditPcDialog(const ComfyConnection &entry, QWidget *parent);

    const ConnectionForm::Verdict &verdict() const { return accepted; }

private:
    void save();

    ComfyConnection pc;
    QLineEdit *nameField = nullptr;
    QLineEdit *addressField = nullptr;
    QLabel *errorLabel = nullptr;
    ConnectionForm::Verdict accepted;
};
