#pragma once

#include "workflow/WidgetDef.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

// Maps the nameless "widgets_values" list of an editor node onto the input names of its class.
// Pure functions over JSON; nothing is kept between calls.
class WidgetValues
{
public:
    // True when the input specification describes a widget; options becomes its options object.
    static bool specIsWidget(const QJsonValue &spec, QJsonObject &options);
    // The widget inputs of a class definition, required before optional, each in "input_order".
    static QList<WidgetDef> widgetsOf(const QJsonObject &classDef);
    // The nested widgets that the choice chosenKey of a dynamic list brings; ordered tells
    // whether that choice declares an input order.
    static QList<WidgetDef> nestedWidgets(const WidgetDef &widget, const QString &chosenKey, bool &ordered);
    // Input name to value for one editor node whose class has the given widgets. Widgets that
    // the node carries no value for get their class default, as the editor would queue them.
    static QJsonObject widgetValuesOf(const QJsonObject &node, const QList<WidgetDef> &widgets);

    // The widget carries the editor's extra control value right after its own value.
    static bool hasControlValue(const WidgetDef &widget);
    // The widget occupies two places in "widgets_values".
    static bool takesTwoPlaces(const WidgetDef &widget);
    // The class default, else the first choice; Undefined when the class offers neither.
    static QJsonValue fallbackValue(const WidgetDef &widget);

private:
    WidgetValues() = delete;
};
