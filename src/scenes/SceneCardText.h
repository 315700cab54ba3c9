#pragma once

#include "model/PromptSlot.h"
#include "model/Scene.h"

#include <QCoreApplication>
#include <QColor>
#include <QList>
#include <QString>

// The read-only face of a closed scene card as rich text: the name with a warning sign when the
// scene cannot be made, then one row per prompt field. Every text from the scene is escaped, so
// names and prompts show as typed.
class SceneCardText
{
    Q_DECLARE_TR_FUNCTIONS(ScenePanel)

public:
    static constexpr int kCutAt = 400; // characters of a prompt shown on a closed card

    // `imageCount` is the number of picture slots checked for problems (0: none).
    static QString viewHtml(const Scene &scene, const QList<PromptSlot> &slots, int imageCount, const QColor &muted,
                            bool rightToLeft);
    // The value cell of one prompt: cut, escaped and on one line, or the grey or amber marker.
    static QString valueHtml(const QString &text, bool negative);

private:
    SceneCardText() = delete;
};
