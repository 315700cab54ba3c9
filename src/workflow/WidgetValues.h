#pragma once

#include "workflow/WidgetDef.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>

// Maps the nameless "widgets_values" list of an editor node onto the input names of its class,
// the way the editor lays its widgets out. Pure functions over JSON; nothing is kept between calls.
//
// linkTypes holds the types that node outputs carry (from the node definitions): an input of
// such a type is a socket unless its type is one the editor always draws as a widget.
class WidgetValues
{
public:
    // True when the input specification describes a widget; options becomes its options object.
    static bool specIsWidget(const QJsonValue &spec, QJsonObject &options,
                             const QSet<QString> &linkTypes = QSet<QString>());
    // The widget inputs of a class definition, required before optional, each in "input_order".
    static QList<WidgetDef> widgetsOf(const QJsonObject &classDef, const QSet<QString> &linkTypes = QSet<QString>());
    // The nested widgets that the choice chosenKey of a dynamic list brings; ordered tells
    // whether that choice declares an input order.
    static QList<WidgetDef> nestedWidgets(const WidgetDef &widget, const QString &chosenKey, bool &ordered,
                                          const QSet<QString> &linkTypes = QSet<QString>());
    // Input name to value for one editor node whose class has the given widgets. Widgets that
    // the node carries no value for get their class default, as the editor would queue them.
    static QJsonObject widgetValuesOf(const QJsonObject &node, const QList<WidgetDef> &widgets,
                                      const QSet<QString> &linkTypes = QSet<QString>());

    // The widget carries the editor's extra control value right after its own value, so it
    // occupies two places in "widgets_values". Upload buttons come after all of a class's own
    // widgets and so never shift a value.
    static bool hasControlValue(const WidgetDef &widget);
    // The widget is a choice list, plain or dynamic.
    static bool isChoice(const WidgetDef &widget);
    // What the editor queues for a widget without a value: the class default, else the first
    // choice, else the type's own zero value; Undefined for a widget type that has none.
    static QJsonValue fallbackValue(const WidgetDef &widget);

private:
    WidgetValues() = delete;
};
