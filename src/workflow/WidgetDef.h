#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// One widget input of a node class, as read from its "/object_info" definition.
struct WidgetDef
{
    // Input name; a nested input of a dynamic choice list is named "<list>.<input>".
    QString name;
    // The input definition's options object (second element), empty when there is none.
    QJsonObject options;
    // The type is "COMFY_DYNAMICCOMBO_V3"; never set on a nested input.
    bool dynamic = false;
    // The input definition's type as text; "COMBO" for a plain choice list.
    QString type;
    // The choices of a choice list, in the server's order (the keys of a dynamic list).
    // The editor falls back to the first one when a node carries no value.
    QJsonArray choices;
};
