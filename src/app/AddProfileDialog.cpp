/*
 * Collects a profile name and an optional workflow, or the path of an exported profile. A single
 * combo box holds all workflow choices, and its item data tells them apart: empty for none, a
 * prefixed relative path for one saved in ComfyUI, a plain absolute path for a file. The
 * constructor fills the list with files, then requests the saved workflows; their arrival refills
 * the list through fillWorkflows(), which keeps the current choice. The result getters decode the
 * same item data, so each writer of the list must keep to this scheme.
 */
#include "app/AddProfileDialog.h"

#include "model/AppSettings.h"
#include "workflow/ComfyWorkflowSource.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
QString comfyPrefix()
{
    return QString::fromLatin1(AddProfileDialog::kComfyPrefix);
}

// The "*.json" files of the workflows folder, by name, files only and no hidden ones.
QFileInfoList folderWorkflows()
{
    QDir dir(AppSettings::instance().workflowsFolder());
    // The empty setting needs its own test: QDir takes an empty path as the current directory,
    // which exists, and its JSON files would be offered.
    if (AppSettings::instance().workflowsFolder().isEmpty() || !dir.exists())
        return {};
    return dir.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
}
} // namespace

AddProfileDialog::AddProfileDialog(QWidget *parent)
    : PopupDialog(tr("Add profile"), parent)
{
    setMinimumWidth(500);

    body->addWidget(new QLabel(tr("Profile name")));
    m_nameEdit = new QLineEdit;
    m_nameEdit->setPlaceholderText(tr("For example: Harbor run"));
    body->addWidget(m_nameEdit);

    body->addWidget(new QLabel(tr("Workflow")));
    auto *workflowRow = new QHBoxLayout;
    m_workflowCombo = new QComboBox;
    // Long workflow names must not widen the dialog past the screen.
    m_workflowCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_workflowCombo->setMinimumContentsLength(20);
    workflowRow->addWidget(m_workflowCombo, 1);
    auto *browse = new QPushButton(tr("Browse..."));
    browse->setCursor(Qt::PointingHandCursor);
    workflowRow->addWidget(browse);
    body->addLayout(workflowRow);

    m_statusLabel = new QLabel;
    m_statusLabel->setObjectName(QStringLiteral("muted"));
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setTextFormat(Qt::PlainText);
    body->addWidget(m_statusLabel);
    body->addStretch();

    auto *bottom = new QHBoxLayout;
    auto *import = new QPushButton(tr("Import profile file..."));
    import->setToolTip(tr("Load a profile that was exported before (scenes, prompts and workflow)."));
    import->setCursor(Qt::PointingHandCursor);
    import->setAutoDefault(false);
    bottom->addWidget(import);
    bottom->addStretch();
    m_saveButton = new QPushButton(tr("Save"));
    m_saveButton->setObjectName(QStringLiteral("primary"));
    m_saveButton->setCursor(Qt::PointingHandCursor);
    // The name field starts empty, so saving is off until validate() sees a name.
    m_saveButton->setEnabled(false);
    m_saveButton->setDefault(true);
    bottom->addWidget(m_saveButton);
    body->addLayout(bottom);

    m_source = new ComfyWorkflowSource(this);
    // Connected before listSaved() is called, so that even an immediate answer reaches the list.
    connect(m_source, &ComfyWorkflowSource::savedListed, this, &AddProfileDialog::fillWorkflows);

    // Offers the files at once, before ComfyUI answers. The false also sets the "not reachable"
    // text, so the waiting text must be set after this call.
    fillWorkflows({}, false);
    m_statusLabel->setText(tr("Looking for the workflows saved in ComfyUI..."));
    m_source->listSaved();

    connect(import, &QPushButton::clicked, this, &AddProfileDialog::chooseImportFile);
    connect(browse, &QPushButton::clicked, this, &AddProfileDialog::browseWorkflow);
    connect(m_nameEdit, &QLineEdit::textChanged, this, &AddProfileDialog::validate);
    connect(m_saveButton, &QPushButton::clicked, this, &QDialog::accept);

    m_nameEdit->setFocus();
}

QString AddProfileDialog::profileName() const
{
    return m_nameEdit->text().trimmed();
}

QString AddProfileDialog::currentData() const
{
    return m_workflowCombo->currentData().toString();
}

// This and comfyWorkflow() exclude each other: the data "comfy:a/b.json" gives an empty path here
// and "a/b.json" there. With no workflow chosen both are empty.
QString AddProfileDialog::workflowFile() const
{
    const QString data = currentData();
    return data.startsWith(comfyPrefix()) ? QString() : data;
}

QString AddProfileDialog::comfyWorkflow() const
{
    const QString data = currentData();
    return data.startsWith(comfyPrefix()) ? data.mid(comfyPrefix().size()) : QString();
}

void AddProfileDialog::validate()
{
    // Only the name decides, because the workflow may be chosen later. A name of nothing but
    // spaces counts as empty.
    m_saveButton->setEnabled(!m_nameEdit->text().trimmed().isEmpty());
}

void AddProfileDialog::fillWorkflows(const QList<SavedWorkflow> &list, bool ok)
{
    // A failed listing keeps what an earlier one found.
    if (ok || !list.isEmpty())
        m_savedWorkflows = list;

    // Remembers the choice by its data, since row numbers shift when the list is rebuilt.
    const QString chosen = currentData();
    // Keeps the combo box from signalling the passing changes of clearing and refilling.
    const QSignalBlocker blocker(m_workflowCombo);
    m_workflowCombo->clear();
    m_workflowCombo->addItem(tr("Choose a workflow (optional now)"), QString());
    for (const SavedWorkflow &saved : std::as_const(m_savedWorkflows))
        m_workflowCombo->addItem(tr("%1  (in ComfyUI)").arg(saved.displayName()), QString(comfyPrefix() + saved.path));
    for (const QFileInfo &file : folderWorkflows())
        m_workflowCombo->addItem(tr("%1  (file)").arg(file.completeBaseName()), file.absoluteFilePath());
    // A picked file that the folder now lists too is already there under the same absolute path,
    // so it isn't added twice.
    for (const QString &path : std::as_const(m_pickedFiles)) {
        if (m_workflowCombo->findData(path) < 0)
            m_workflowCombo->addItem(QFileInfo(path).fileName(), path);
    }
    // When the earlier choice is gone, findData() gives -1 and the first entry, "no workflow",
    // becomes current.
    const int index = m_workflowCombo->findData(chosen);
    m_workflowCombo->setCurrentIndex(index < 0 ? 0 : index);

    // This text goes by the latest listing alone: after a failure it appears even though saved
    // workflows found earlier are still in the list.
    if (!ok)
        m_statusLabel->setText(tr("ComfyUI is not reachable. Start it, choose a file, or choose later."));
    else if (!m_savedWorkflows.isEmpty())
        m_statusLabel->setText(tr("Workflows saved in ComfyUI are in the list. You can change it later."));
    else
        m_statusLabel->setText(tr("ComfyUI has no saved workflows yet. You can also choose a file, or choose later."));
}

void AddProfileDialog::browseWorkflow()
{
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Choose workflow (API JSON)"), AppSettings::instance().workflowsFolder(),
                                     tr("ComfyUI workflow (*.json)"));
    if (path.isEmpty())
        return;
    // The folder's entries carry absolute paths as well, so a file picked from that folder matches
    // its existing entry.
    selectFile(QFileInfo(path).absoluteFilePath());
}

void AddProfileDialog::selectFile(const QString &path)
{
    // A file already in the list is only made current. Otherwise it goes at the end, hence index
    // count() - 1, and is remembered for later refills.
    int index = m_workflowCombo->findData(path);
    if (index < 0) {
        m_workflowCombo->addItem(QFileInfo(path).fileName(), path);
        index = m_workflowCombo->count() - 1;
        if (!m_pickedFiles.contains(path))
            m_pickedFiles.append(path);
    }
    m_workflowCombo->setCurrentIndex(index);
}

void AddProfileDialog::chooseImportFile()
{
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Import profile file"), QString(), tr("Quorvantel profile (*.json)"));
    if (path.isEmpty())
        return;
    // Stored before accept() closes the dialog, and no name is required on this way out. The
    // caller must therefore check importPath() before it uses the name. Cancelling the file choice
    // leaves the dialog open.
    m_importPath = path;
    accept();
}
