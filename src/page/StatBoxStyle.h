#pragma once

#include "page/RunProgress.h"
#include "page/RunView.h"
#include "widgets/ThemeTokens.h"

#include <QColor>
#include <QCoreApplication>
#include <QString>

// The looks of the Progress card's boxes in the current colours: the Done, Failed and Left
// boxes with their numbers, whether Failed takes a click, the state badge, and the tiles of the
// latest scenes. Colours are written as QColor::name() gives them.
class StatBoxStyle
{
    Q_DECLARE_TR_FUNCTIONS(ProfilePage)

public:
    struct Box
    {
        int value = 0;
        QColor stripe;
        QColor number;
    };
    struct Boxes
    {
        Box done;
        Box failed;
        Box left;
        // Idle, not waiting for PCs, and failed scenes are remembered: a click makes them again.
        bool failedClickable = false;
    };
    static Boxes boxes(const RunProgress &p, const RunView &run, bool failedRemembered, const ThemeTokens &t);

    static QString valueStyle(const QColor &number);
    static QString boxStyle(const ThemeTokens &t, const QColor &stripe);
    // Added to the Failed box's style while it takes a click.
    static QString clickableHover(const ThemeTokens &t);

    struct Badge
    {
        QString text; // plain text: it may name PCs
        QColor colour;
        QString style() const;
    };
    static Badge badge(const RunProgress &p, const RunView &run, const ThemeTokens &t);

    static QString tileStyle(const ThemeTokens &t);
    static QString tileStatusStyle(bool ok, const ThemeTokens &t);

private:
    StatBoxStyle() = delete;
};
