/*
 * Copies the stored look of both modes into Theme and reads the start-up mode, without restyling
 * anything itself.
 */
#include "widgets/ThemeSettings.h"

#include "model/AppSettings.h"
#include "widgets/Theme.h"

#include <QColor>

namespace {

// An empty or unreadable colour text means no choice: the invalid colour selects the built-in one.
QColor colour(const QString &text)
{
    return text.isEmpty() ? QColor() : QColor(text);
}

void loadMode(const AppSettings &s, ThemeMode mode)
{
    // The enum's number is the settings index, so renumbering the modes would swap the stored
    // looks.
    const int m = static_cast<int>(mode);
    Theme::setGloss(mode, s.gloss(m));
    Theme::setBgGlow(mode, s.bgGlow(m));
    // Empty texts are passed on too, so a colour the user has cleared replaces the earlier choice
    // in Theme.
    Theme::setBgGlowColors(mode, colour(s.glowColorA(m)), colour(s.glowColorB(m)));
    Theme::setBaseColor(mode, colour(s.baseColor(m)));
    Theme::setAccentOverride(mode, colour(s.accentColor(m)));
}

} // namespace

void ThemeSettings::load()
{
    const AppSettings &s = AppSettings::instance();
    loadMode(s, ThemeMode::Dark);
    loadMode(s, ThemeMode::Light);
}

ThemeMode ThemeSettings::startupMode()
{
    return Theme::fromString(AppSettings::instance().startupTheme());
}
