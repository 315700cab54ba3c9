#pragma once

#include <QColor>

// The eleven colours of one look; each is named after the style-sheet placeholder carrying it.
struct ThemeTokens
{
    QColor bg;       // window background
    QColor panel;    // cards, panels, popups, menus
    QColor raised;   // buttons, stat boxes, selected menu rows
    QColor text;     // normal text
    QColor muted;    // secondary text, hover borders, selection highlight
    QColor border;   // ordinary borders
    QColor accent;   // accent colour
    QColor onAccent; // text drawn on the accent colour
    QColor ok;       // success
    QColor warn;     // warning
    QColor bad;      // error
};
