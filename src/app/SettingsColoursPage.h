#pragma once

#include "app/ColourStyles.h"

#include <QColor>
#include <QWidget>

class QComboBox;
class QFrame;
class QSlider;

// The colour page of one mode on the appearance tab: ready-made styles (dark page only), glow
// colour, background glow, gloss and accent, with chips that show the working colours. Every
// edit reports edited(); the tab previews it. The page itself never touches Theme.
class SettingsColoursPage : public QWidget
{
    Q_OBJECT

public:
    SettingsColoursPage(int mode, QWidget *parent = nullptr);

    int mode() const { return pageMode; }
    // The working look: the chosen colours and the two sliders.
    ColourStyles::ModeLook look() const;

    void load();
    // Writes accent, gloss, background glow, glow colours and base of this mode to the settings.
    void save() const;
    // The same values into Theme (nothing is applied).
    void pushToTheme() const;

    // The edits as the page's buttons make them.
    void chooseStyle(int index);
    void chooseGlow(const QColor &colour);
    void chooseAccent(const QColor &colour);
    void restoreShippedGlow();

    QComboBox *styleBox() const { return styles; } // null on the light page
    QSlider *glossSlider() const { return gloss; }
    QSlider *bgGlowSlider() const { return bgGlow; }
    QFrame *glowChip() const { return glowStrip; }
    QFrame *accentChip() const { return accentStrip; }

Q_SIGNALS:
    void edited(int mode);

private:
    void setLook(const ColourStyles::ModeLook &look);
    void refreshGlowChip();
    void refreshAccentChip();
    void pickGlow();
    void pickAccent();

    const int pageMode;
    QColor base;
    QColor accent;
    QColor glowA;
    QColor glowB;
    QComboBox *styles = nullptr;
    QSlider *gloss = nullptr;
    QSlider *bgGlow = nullptr;
    QFrame *glowStrip = nullptr;
    QFrame *accentStrip = nullptr;
};
