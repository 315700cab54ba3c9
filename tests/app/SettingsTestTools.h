#pragma once

#include "comfy/ShareGuard.h"
#include "widgets/Theme.h"

#include <QAbstractButton>
#include <QHostAddress>
#include <QList>
#include <QSettings>
#include <QWidget>

// Helpers of the settings tests: a clean store and look, and buttons found by their caption.
namespace SettingsTestTools {

inline QSettings &raw()
{
    static QSettings settings(QStringLiteral("Quorvantel"), QStringLiteral("Quorvantel"));
    return settings;
}

// Nothing stored, share port 0 (any free port), and Theme in its built-in state.
inline void resetAll()
{
    raw().clear();
    raw().setValue(QStringLiteral("share/port"), 0);
    raw().sync();
    for (ThemeMode m : {ThemeMode::Dark, ThemeMode::Light}) {
        Theme::setGloss(m, 60);
        Theme::setBgGlow(m, 0);
        Theme::setBgGlowColors(m, QColor(), QColor());
        Theme::setBaseColor(m, QColor());
        Theme::setAccentOverride(m, QColor());
    }
    Theme::apply(ThemeMode::Dark);
}

// Every button below `root` with this caption, in creation order.
inline QList<QAbstractButton *> buttons(QWidget *root, const QString &caption)
{
    QList<QAbstractButton *> out;
    const QList<QAbstractButton *> all = root->findChildren<QAbstractButton *>();
    for (QAbstractButton *b : all) {
        if (b->text() == caption)
            out << b;
    }
    return out;
}

// The swatch of this colour below `root` (its accessible name is the colour).
inline QAbstractButton *swatch(QWidget *root, const QString &colour)
{
    const QList<QAbstractButton *> all = root->findChildren<QAbstractButton *>();
    for (QAbstractButton *b : all) {
        if (b->accessibleName() == colour && b->text().isEmpty())
            return b;
    }
    return nullptr;
}

} // namespace SettingsTestTools
