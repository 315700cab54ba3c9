#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;

// The "General" tab of the settings: language, start-up mode, workflows folder, ComfyUI address
// and the start-up switches. Nothing takes effect before save().
class SettingsGeneralTab : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsGeneralTab(QWidget *parent = nullptr);

    void load();
    // Writes language, start-up mode, folder, address and the three switches, in this order.
    void save();

    // The language code chosen in the list.
    QString chosenLanguage() const;
    // The platform's folder picker; a cancelled one leaves the field as it was.
    void browseWorkflowsFolder();

    QComboBox *languageBox() const { return languages; }
    QComboBox *startupThemeBox() const { return startupTheme; }
    QLineEdit *workflowsFolderEdit() const { return folder; }
    QLineEdit *comfyUrlEdit() const { return comfyUrl; }
    QCheckBox *autoConnectBox() const { return autoConnect; }
    QCheckBox *fullScreenBox() const { return fullScreen; }
    QCheckBox *updateCheckBox() const { return updateCheck; }

private:
    QComboBox *languages = nullptr;
    QComboBox *startupTheme = nullptr;
    QLineEdit *folder = nullptr;
    QLineEdit *comfyUrl = nullptr;
    QCheckBox *autoConnect = nullptr;
    QCheckBox *fullScreen = nullptr;
    QCheckBox *updateCheck = nullptr;
};
