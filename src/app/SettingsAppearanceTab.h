#pragma once

#include <QColor>
#include <QScrollArea>

class QCheckBox;
class QComboBox;
class QSlider;
class QTabWidget;
class SettingsColoursPage;

// The "Appearance" tab: the interface theme applied on Save, the colour pages of both modes,
// the splash switch and the progress-card glow. Colour edits are previewed in Theme at once
// (both modes pushed, the edited mode applied) once live preview has begun; cancel() puts
// back the look Theme had when it began.
class SettingsAppearanceTab : public QScrollArea
{
    Q_OBJECT

public:
    explicit SettingsAppearanceTab(QWidget *parent = nullptr);

    void load();
    // Writes the splash and glow switches and sliders, then both modes' colours to the settings
    // and Theme, and applies the chosen interface theme.
    void save();

    // Takes the snapshot of Theme; colour edits reach Theme only from here on.
    void beginLivePreview();
    // Puts the snapshot back when a colour was previewed; otherwise Theme is not touched.
    void cancel();
    bool coloursPreviewed() const { return previewed; }

    QComboBox *themeBox() const { return theme; }
    QTabWidget *modeTabs() const { return modes; }
    SettingsColoursPage *colours(int mode) const;
    QCheckBox *splashBox() const { return splash; }
    QCheckBox *glowBox() const { return glow; }
    QSlider *glowWidthSlider() const { return glowWidth; }
    QSlider *glowDensitySlider() const { return glowDensity; }

private:
    struct Snapshot
    {
        int gloss = 0;
        int bgGlow = 0;
        QColor glowA;
        QColor glowB;
        QColor base;
        QColor accent;
    };

    void previewColours(int mode);
    void followGlowSwitch(bool preview);

    QComboBox *theme = nullptr;
    QTabWidget *modes = nullptr;
    SettingsColoursPage *pages[2] = {nullptr, nullptr};
    QCheckBox *splash = nullptr;
    QCheckBox *glow = nullptr;
    QSlider *glowWidth = nullptr;
    QSlider *glowDensity = nullptr;

    bool livePreview = false;
    bool previewed = false;
    int startMode = 0;
    Snapshot saved[2];
};
