/*
 * Shows the general settings in a form and holds the edits in its widgets until they are saved.
 * The constructor creates the fields and then calls load(), which copies the stored values in;
 * save() copies them back to AppSettings. The two lists carry a code as item data beside the
 * visible text, so loading and saving work with codes and don't depend on the translation.
 */
#include "app/SettingsGeneralTab.h"

#include "app/UpdateChecker.h"
#include "i18n/Translations.h"
#include "model/AppSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

// findData() gives -1 for a value that is not in the list; the first entry is then selected, so
// the box doesn't end up blank and currentData() still yields a usable code.
void selectData(QComboBox *box, const QString &data)
{
    const int index = box->findData(data);
    box->setCurrentIndex(index >= 0 ? index : 0);
}

} // namespace

SettingsGeneralTab::SettingsGeneralTab(QWidget *parent)
    : QWidget(parent)
{
    auto *form = new QFormLayout(this);
    form->setContentsMargins(18, 18, 18, 18);
    form->setVerticalSpacing(14);
    form->setHorizontalSpacing(16);

    languages = new QComboBox(this);
    for (const Translations::Language &language : Translations::languages())
        languages->addItem(QString::fromUtf8(language.nativeName), QString::fromLatin1(language.code));
    // The context is named outright because tr() would look the text up under this class's own
    // name, while these strings are filed under "SettingsDialog".
    form->addRow(QCoreApplication::translate("SettingsDialog", "Language"), languages);

    startupTheme = new QComboBox(this);
    // "dark" and "light" are the values stored. Dark comes first and is therefore also what an
    // unknown stored value shows.
    startupTheme->addItem(QCoreApplication::translate("SettingsDialog", "Dark"), QStringLiteral("dark"));
    startupTheme->addItem(QCoreApplication::translate("SettingsDialog", "Light"), QStringLiteral("light"));
    form->addRow(QCoreApplication::translate("SettingsDialog", "Start-up mode"), startupTheme);

    auto *folderRow = new QHBoxLayout;
    folderRow->setSpacing(8);
    folder = new QLineEdit(this);
    auto *browse = new QPushButton(QCoreApplication::translate("SettingsDialog", "Browse..."), this);
    folderRow->addWidget(folder, 1);
    folderRow->addWidget(browse);
    form->addRow(QCoreApplication::translate("SettingsDialog", "Workflows folder"), folderRow);
    connect(browse, &QPushButton::clicked, this, &SettingsGeneralTab::browseWorkflowsFolder);

    comfyUrl = new QLineEdit(this);
    form->addRow(QCoreApplication::translate("SettingsDialog", "Default ComfyUI URL"), comfyUrl);

    autoConnect = new QCheckBox(QCoreApplication::translate("SettingsDialog", "Connect to ComfyUI when the app starts"), this);
    fullScreen = new QCheckBox(QCoreApplication::translate("SettingsDialog", "Start in full screen"), this);
    updateCheck = new QCheckBox(QCoreApplication::translate("SettingsDialog", "Look for a new version at start-up"), this);
    form->addRow(QString(), autoConnect);
    form->addRow(QString(), fullScreen);
    form->addRow(QString(), updateCheck);

    // Comes last, since it writes into the widgets created above and picks entries from the filled
    // lists.
    load();
}

void SettingsGeneralTab::load()
{
    const AppSettings &s = AppSettings::instance();
    // Exact codes only: a stored code that is not in the list shows the first language.
    selectData(languages, s.language());
    selectData(startupTheme, s.startupTheme());
    folder->setText(s.workflowsFolder());
    comfyUrl->setText(s.comfyUrl());
    autoConnect->setChecked(s.autoConnect());
    fullScreen->setChecked(s.startFullScreen());
    updateCheck->setChecked(s.updateCheck());
    // A store package updates itself: the switch is hidden and stored off.
    if (UpdateChecker::isStorePackage()) {
        // Hiding alone would not be enough: save() reads the box even when it is hidden, so the
        // tick is cleared to have false stored.
        updateCheck->setChecked(false);
        updateCheck->hide();
    }
}

void SettingsGeneralTab::save()
{
    AppSettings &s = AppSettings::instance();
    s.setLanguage(chosenLanguage());
    s.setStartupTheme(startupTheme->currentData().toString());
    // A field holding just spaces is stored as an empty string.
    s.setWorkflowsFolder(folder->text().trimmed());
    s.setComfyUrl(comfyUrl->text().trimmed());
    s.setAutoConnect(autoConnect->isChecked());
    s.setStartFullScreen(fullScreen->isChecked());
    s.setUpdateCheck(updateCheck->isChecked());
}

QString SettingsGeneralTab::chosenLanguage() const
{
    return languages->currentData().toString();
}

void SettingsGeneralTab::browseWorkflowsFolder()
{
    const QString chosen = QFileDialog::getExistingDirectory(
        this, QCoreApplication::translate("SettingsDialog", "Choose workflows folder"), folder->text(),
        QFileDialog::ShowDirsOnly);
    // The picker returns an empty string when cancelled. A chosen folder goes into the field and
    // reaches the settings with save().
    if (!chosen.isEmpty())
        folder->setText(chosen);
}
