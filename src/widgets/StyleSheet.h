#pragma once

#include "widgets/ThemeTokens.h"

#include <QColor>
#include <QPair>
#include <QString>
#include <QVector>

// The application style sheet: a fixed template whose "@name" placeholders are filled from the
// colour tokens and the gloss and glow settings of the look being applied.
class StyleSheet
{
public:
    // The settings of one look index that the sheet reads besides the tokens.
    struct Look
    {
        int gloss = 60;
        int bgGlow = 0;
        QColor glowA; // invalid: the accent
        QColor glowB; // invalid: derived from the accent
    };

    // The sheet judges light and dark by its background, not by the mode it was built for.
    static bool isLightLook(const ThemeTokens &tokens);
    static QString templateText();
    // Rules that follow the template: arrow images of the light or dark look, chosen as the
    // sheet is, and the top edge of editable combo boxes.
    static QString arrowRules(const ThemeTokens &tokens);
    // Placeholder names (with the at sign) and their values, in the order they are replaced.
    static QVector<QPair<QString, QString>> values(const ThemeTokens &tokens, const Look &look);
    static QString build(const ThemeTokens &tokens, const Look &look);

private:
    StyleSheet() = delete;
};
