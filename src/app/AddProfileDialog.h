#pragma once

#include "widgets/PopupDialog.h"
#include "workflow/SavedWorkflow.h"

#include <QList>
#include <QString>
#include <QStringList>

class ComfyWorkflowSource;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The new-profile dialog: a name and, optionally, a workflow saved in ComfyUI or a workflow file;
// or, instead, an exported profile file for the caller to import. It creates nothing itself: the
// caller reads the answers after exec(). The list of saved workflows fills in while the dialog is
// open, from the ComfyUI at the stored address; without ComfyUI the files still are offered.
//
//     AddProfileDialog dialog(window);
//     if (dialog.exec() == QDialog::Accepted) {
//         if (!dialog.importPath().isEmpty()) ... import it ...
//         else ... add dialog.profileName() with dialog.workflowFile() or dialog.comfyWorkflow() ...
//     }
class AddProfileDialog : public PopupDialog
{
    Q_OBJECT

public:
    explicit AddProfileDialog(QWidget *parent);

    // The name field, trimmed.
    QString profileName() const;
    // The chosen workflow file's absolute path; empty for a saved workflow or none.
    QString workflowFile() const;
    // The chosen saved workflow's path relative to ComfyUI's workflows folder; empty otherwise.
    QString comfyWorkflow() const;
    // The export file chosen with "Import profile file..."; empty otherwise.
    QString importPath() const { return m_importPath; }

    QLineEdit *nameEdit() const { return m_nameEdit; }
    QComboBox *workflowCombo() const { return m_workflowCombo; }
    QPushButton *saveButton() const { return m_saveButton; }
    QLabel *statusLabel() const { return m_statusLabel; }

    // Item data of a saved workflow's entry: this prefix, then its relative path.
    static constexpr const char *kComfyPrefix = "comfy:";

public Q_SLOTS:
    void browseWorkflow();
    void validate();
    void fillWorkflows(const QList<SavedWorkflow> &list, bool ok);

private:
    void chooseImportFile();
    QString currentData() const;
    // Makes the entry with this data current, adding one for a picked file when there is none.
    void selectFile(const QString &path);

    QLineEdit *m_nameEdit = nullptr;
    QComboBox *m_workflowCombo = nullptr;
    QPushButton *m_saveButton = nullptr;
    QLabel *m_statusLabel = nullptr;
    ComfyWorkflowSource *m_source = nullptr;
    QList<SavedWorkflow> m_savedWorkflows;
    // Files picked with "Browse..." that the workflows folder does not hold: every refill of the
    // list offers them again, so a listing that arrives late keeps the user's choice.
    QStringList m_pickedFiles;
    QString m_importPath;
};
