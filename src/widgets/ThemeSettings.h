#pragma once

#include "widgets/ThemeMode.h"

// Bridge between the stored look and Theme, which reads no settings itself: the shell calls
// load() at start-up and after the user edits the look, then Theme::apply.
class ThemeSettings
{
public:
    // Copies gloss, background glow, glow colours, base colour and accent of dark, then light.
    static void load();
    // The stored start-up mode ("light" in any letter case, else dark).
    static ThemeMode startupMode();

private:
    ThemeSettings() = delete;
};
