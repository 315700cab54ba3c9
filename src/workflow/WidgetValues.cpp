/*
 * Turns the values an editor node saved into an object keyed by input name, and works out from
 * class definitions which inputs have a widget at all. widgetsOf and nestedWidgets build their
 * lists through appendSection, which asks specIsWidget about each input. widgetValuesOf lays the
 * saved values over such a list, by the node's own widget names or else by class order, and then
 * lets fillDefaults supply what is absent. A saved list is matched by position, so hasControlValue
 * has to agree with the editor on which widgets take two places: one wrong answer shifts the
 * values after it.
 */
#include "workflow/WidgetValues.h"

#include <QHash>
#include <QJsonArray>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

const QString kDynamicCombo = QStringLiteral("COMFY_DYNAMICCOMBO_V3");

// specIsWidget tests these types before it looks at linkTypes, so an INT input stays a widget even
// when some node outputs INT.
bool isPlainWidgetType(const QString &type)
{
    return type == QLatin1String("INT") || type == QLatin1String("FLOAT") || type == QLatin1String("STRING")
        || type == QLatin1String("BOOLEAN") || type == QLatin1String("COMBO") || type == kDynamicCombo;
}

// Types the editor always draws as a widget, even where some node outputs the same type.
bool isEditorWidgetType(const QString &type)
{
    static const QSet<QString> types{
        QStringLiteral("COLOR"),   QStringLiteral("BOUNDING_BOX"), QStringLiteral("IMAGECOMPARE"),
        QStringLiteral("AUDIO_RECORD"), QStringLiteral("WEBCAM"), QStringLiteral("CURVE"),
        QStringLiteral("LOAD_3D"), QStringLiteral("LOAD_3D_ANIMATION")};
    return types.contains(type);
}

// Options that only an edited-in-place value has; a socket carries none of them.
bool hasWidgetOptions(const QJsonObject &options)
{
    for (const char *name : {"default", "widgetType", "socketless", "multiline", "min", "max", "step",
                             "placeholder", "options"}) {
        if (options.contains(QLatin1String(name)))
            return true;
    }
    return false;
}

// Widgets of one section of an input object, in the section's declared order, else by sorted key.
void appendSection(const QJsonObject &inputs, const QJsonObject &order, const QString &section,
                   const QString &namePrefix, bool allowDynamic, const QSet<QString> &linkTypes,
                   QList<WidgetDef> &out)
{
    const QJsonObject specs = inputs.value(section).toObject();
    QStringList names;
    const QJsonArray declared = order.value(section).toArray();
    names.reserve(declared.size());
    for (const QJsonValue &name : declared)
        names.append(name.toString());
    // Sorting applies only when the order list is missing or empty. A partly filled list is taken
    // as it stands, so an input that it leaves out gets no WidgetDef.
    if (names.isEmpty()) {
        names = specs.keys();
        std::sort(names.begin(), names.end());
    }
    for (const QString &name : std::as_const(names)) {
        const auto it = specs.constFind(name);
        if (it == specs.constEnd())
            continue;
        QJsonObject options;
        if (!WidgetValues::specIsWidget(it.value(), options, linkTypes))
            continue;
        // first() needs a non-empty array; specIsWidget has already refused an empty one.
        const QJsonValue first = it.value().toArray().first();
        WidgetDef def;
        // The lookup above uses the bare name, the result the prefixed one: input "width" of the
        // list "mode" becomes "mode.width".
        def.name = namePrefix + name;
        def.options = options;
        if (first.isArray()) {
            def.type = QStringLiteral("COMBO");
            def.choices = first.toArray();
        } else {
            def.type = first.toString();
            if (def.type == kDynamicCombo) {
                // Nested calls pass false, so a dynamic list inside a choice keeps its type and
                // choices but is not expanded again; expansion stops after one level.
                def.dynamic = allowDynamic;
                const QJsonArray choices = options.value(QLatin1String("options")).toArray();
                for (const QJsonValue &choice : choices)
                    def.choices.append(choice.toObject().value(QLatin1String("key")).toString());
            } else if (def.type == QLatin1String("COMBO")) {
                def.choices = options.value(QLatin1String("options")).toArray();
            }
        }
        out.append(def);
    }
}

// Names of the node's widget inputs, with every dotted name moved right behind its parent.
QStringList widgetNamesOf(const QJsonObject &node)
{
    QStringList names;
    bool dotted = false;
    const QJsonArray inputs = node.value(QLatin1String("inputs")).toArray();
    for (const QJsonValue &input : inputs) {
        const QJsonValue name = input.toObject().value(QLatin1String("widget")).toObject().value(QLatin1String("name"));
        if (name.isString()) {
            names.append(name.toString());
            dotted = dotted || names.last().contains(QLatin1Char('.'));
        }
    }
    if (!dotted)
        return names;
    // A plain name has no dot, so a dotted name can only follow the plain name before its first dot.
    QHash<QString, QList<int>> dottedByHead;
    for (int i = 0; i < names.size(); ++i) {
        const int dot = names.at(i).indexOf(QLatin1Char('.'));
        if (dot >= 0)
            dottedByHead[names.at(i).left(dot)].append(i);
    }
    // With the names mode, seed, mode.width, dottedByHead maps mode to index 2 and the result is
    // mode, mode.width, seed. Dotted names under one parent keep their relative order, because
    // their indexes were collected from left to right.
    QStringList grouped;
    grouped.reserve(names.size());
    QList<bool> placed(names.size(), false);
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        if (name.contains(QLatin1Char('.')))
            continue;
        grouped.append(name);
        const auto it = dottedByHead.constFind(name);
        if (it == dottedByHead.constEnd())
            continue;
        for (int j : it.value()) {
            grouped.append(names.at(j));
            placed[j] = true;
        }
    }
    // A dotted name whose head is not in the list as a plain name was not placed above. It goes to
    // the end, so no name is lost.
    for (int i = 0; i < names.size(); ++i) {
        if (!placed.at(i) && names.at(i).contains(QLatin1Char('.')))
            grouped.append(names.at(i));
    }
    return grouped;
}

// Small lists are searched directly; large ones (only from odd files) through a hash.
class NameIndex
{
public:
    // Keeps a reference to names, so the list must outlive the index and stay unchanged while the
    // index is in use.
    explicit NameIndex(const QStringList &names)
        : m_names(names)
    {
        if (names.size() > 16) {
            m_hash.reserve(names.size());
            // Runs backwards so that the lowest index is inserted last and wins for a duplicate
            // name, as QStringList::indexOf answers for a short list.
            for (int i = names.size() - 1; i >= 0; --i)
                m_hash.insert(names.at(i), i);
        }
    }
    int indexOf(const QString &name) const
    {
        // The limit must match the constructor's. If it were lower here, a list between the two
        // limits would be looked up in an empty hash and give -1 for each name.
        if (m_names.size() <= 16)
            return static_cast<int>(m_names.indexOf(name));
        return m_hash.value(name, -1);
    }

private:
    const QStringList &m_names;
    QHash<QString, int> m_hash;
};

// A choice saved as null shows, and is queued as, what an unset choice gets.
QJsonValue savedValue(const WidgetDef &widget, const QJsonValue &value)
{
    // Only null is replaced. A saved string that is no longer among the choices is kept, and so is
    // a null in a widget that is not a choice list.
    if (value.isNull() && WidgetValues::isChoice(widget)) {
        const QJsonValue fallback = WidgetValues::fallbackValue(widget);
        if (!fallback.isUndefined())
            return fallback;
    }
    return value;
}

void fillMissing(const WidgetDef &widget, QJsonObject &result)
{
    const auto it = result.constFind(widget.name);
    if (it != result.constEnd()) {
        const QJsonValue value = savedValue(widget, it.value());
        // The iterator points into result, so it must not be read after this insert; the return
        // below keeps to that.
        if (value != it.value())
            result.insert(widget.name, value);
        return;
    }
    const QJsonValue fallback = WidgetValues::fallbackValue(widget);
    if (!fallback.isUndefined())
        result.insert(widget.name, fallback);
}

// Saves made before a class gained a widget, or without any values, leave inputs the server
// requires; the editor queues the class default for them.
void fillDefaults(const QList<WidgetDef> &widgets, const QSet<QString> &linkTypes, QJsonObject &result)
{
    for (const WidgetDef &w : widgets) {
        // The list's own value has to be settled first, since it decides which nested widgets are
        // looked up. If mode is absent, has no default and its first choice is "auto", mode
        // becomes "auto" and then the inputs of "auto" get their defaults.
        fillMissing(w, result);
        if (!w.dynamic)
            continue;
        const QJsonValue chosen = result.value(w.name);
        if (!chosen.isString())
            continue;
        bool ordered = false;
        const QList<WidgetDef> nested = WidgetValues::nestedWidgets(w, chosen.toString(), ordered, linkTypes);
        for (const WidgetDef &u : nested)
            fillMissing(u, result);
    }
}

} // namespace

bool WidgetValues::specIsWidget(const QJsonValue &spec, QJsonObject &options, const QSet<QString> &linkTypes)
{
    const QJsonArray array = spec.toArray();
    if (array.isEmpty())
        return false;
    // Set before the type is judged, so the caller's object may be filled even when the answer is
    // false; an empty or non-array specification leaves it untouched.
    options = array.size() >= 2 ? array.at(1).toObject() : QJsonObject();
    // The editor gives such an input a socket only: no widget, no value, no default.
    if (options.value(QLatin1String("forceInput")).toBool())
        return false;
    const QJsonValue first = array.at(0);
    if (first.isArray())
        return true;
    const QString type = first.toString();
    if (isPlainWidgetType(type) || isEditorWidgetType(type))
        return true;
    // Custom widget types: an input that nothing can link into and that is set in place.
    return !type.isEmpty() && type != QLatin1String("*") && !linkTypes.contains(type) && hasWidgetOptions(options);
}

QList<WidgetDef> WidgetValues::widgetsOf(const QJsonObject &classDef, const QSet<QString> &linkTypes)
{
    QList<WidgetDef> result;
    const QJsonObject inputs = classDef.value(QLatin1String("input")).toObject();
    const QJsonObject order = classDef.value(QLatin1String("input_order")).toObject();
    // Required has to come first, because the positional walk in widgetValuesOf consumes the saved
    // values in this same order.
    appendSection(inputs, order, QStringLiteral("required"), QString(), true, linkTypes, result);
    appendSection(inputs, order, QStringLiteral("optional"), QString(), true, linkTypes, result);
    return result;
}

QList<WidgetDef> WidgetValues::nestedWidgets(const WidgetDef &widget, const QString &chosenKey, bool &ordered,
                                             const QSet<QString> &linkTypes)
{
    ordered = false;
    QList<WidgetDef> result;
    const QJsonArray options = widget.options.value(QLatin1String("options")).toArray();
    const QString prefix = widget.name + QLatin1Char('.');
    for (const QJsonValue &option : options) {
        const QJsonObject choice = option.toObject();
        // An unknown key matches nothing and gives an empty list with ordered false; the
        // positional walk then counts one place for the dynamic list.
        if (choice.value(QLatin1String("key")).toString() != chosenKey)
            continue;
        const QJsonObject inputs = choice.value(QLatin1String("inputs")).toObject();
        const QJsonObject order = inputs.value(QLatin1String("input_order")).toObject();
        ordered = !order.isEmpty();
        appendSection(inputs, order, QStringLiteral("required"), prefix, false, linkTypes, result);
        appendSection(inputs, order, QStringLiteral("optional"), prefix, false, linkTypes, result);
    }
    return result;
}

bool WidgetValues::hasControlValue(const WidgetDef &widget)
{
    const QJsonValue control = widget.options.value(QLatin1String("control_after_generate"));
    if (control.isBool())
        return control.toBool();
    // Newer classes name the starting mode ("fixed", "randomize") instead of a flag.
    if (control.isString())
        return true;
    if (!control.isUndefined())
        return false;
    // The editor gives every INT seed its control value, declared or not.
    if (widget.type != QLatin1String("INT"))
        return false;
    // For "mode.seed" this gives "seed". Without a dot lastIndexOf returns -1, so mid starts at 0
    // and keeps the whole name.
    const QString own = widget.name.mid(widget.name.lastIndexOf(QLatin1Char('.')) + 1);
    return own == QLatin1String("seed") || own == QLatin1String("noise_seed");
}

bool WidgetValues::isChoice(const WidgetDef &widget)
{
    return widget.type == QLatin1String("COMBO") || widget.type == kDynamicCombo;
}

QJsonValue WidgetValues::fallbackValue(const WidgetDef &widget)
{
    const auto it = widget.options.constFind(QLatin1String("default"));
    if (it != widget.options.constEnd())
        return it.value();
    if (!widget.choices.isEmpty())
        return widget.choices.first();
    if (widget.type == QLatin1String("BOOLEAN"))
        return false;
    if (widget.type == QLatin1String("INT"))
        return 0;
    if (widget.type == QLatin1String("FLOAT"))
        return 0.0;
    if (widget.type == QLatin1String("STRING"))
        return QJsonValue(QJsonValue::String);
    return QJsonValue(QJsonValue::Undefined);
}

QJsonObject WidgetValues::widgetValuesOf(const QJsonObject &node, const QList<WidgetDef> &widgets,
                                         const QSet<QString> &linkTypes)
{
    const QJsonValue raw = node.value(QLatin1String("widgets_values"));
    if (raw.isObject()) {
        // An object already holds its values by name, so no positions are worked out, and entries
        // that match no widget are kept.
        QJsonObject result = raw.toObject();
        fillDefaults(widgets, linkTypes, result);
        return result;
    }
    const QJsonArray values = raw.toArray();
    const qsizetype count = values.size();
    const QStringList names = widgetNamesOf(node);

    QStringList widgetNames;
    widgetNames.reserve(widgets.size());
    for (const WidgetDef &w : widgets)
        widgetNames.append(w.name);
    const NameIndex widgetIndex(widgetNames);

    bool byNames = !names.isEmpty();
    // The node's own names are used only if they cover each widget of the class. One missing name
    // would leave the place of its value uncounted, so the class order is taken instead.
    if (byNames) {
        const NameIndex present(names);
        for (const QString &name : std::as_const(widgetNames)) {
            if (present.indexOf(name) < 0) {
                byNames = false;
                break;
            }
        }
    }

    QJsonObject result;
    if (byNames) {
        // With the names seed and steps and the values 42, "fixed", 20, an INT seed takes 42 and
        // moves i from 0 to 2, past its control value, so steps gets 20 and not "fixed".
        qsizetype i = 0;
        for (const QString &name : names) {
            if (i >= count)
                break;
            result.insert(name, values.at(i));
            const int w = widgetIndex.indexOf(name);
            i += (w >= 0 && hasControlValue(widgets.at(w))) ? 2 : 1;
        }
    } else {
        qsizetype i = 0;
        for (const WidgetDef &w : widgets) {
            if (i >= count)
                break;
            result.insert(w.name, values.at(i));
            if (!w.dynamic) {
                i += hasControlValue(w) ? 2 : 1;
                continue;
            }
            // The nested widgets that follow are those of the choice the editor shows.
            bool ordered = false;
            const QList<WidgetDef> nested = nestedWidgets(w, savedValue(w, values.at(i)).toString(), ordered, linkTypes);
            qsizetype j = i + 1;
            for (const WidgetDef &u : nested) {
                if (j >= count)
                    break;
                if (ordered) {
                    result.insert(u.name, values.at(j));
                } else {
                    // Without a declared order the saved value is not matched to a nested name;
                    // the default is stored if there is one. The place is still counted, to keep
                    // the later widgets aligned.
                    const auto def = u.options.constFind(QLatin1String("default"));
                    if (def != u.options.constEnd())
                        result.insert(u.name, def.value());
                }
                j += hasControlValue(u) ? 2 : 1;
            }
            // The next outer widget starts behind the nested places: a list at place 0 with two
            // nested widgets of one place each leaves i at 3.
            i = j;
        }
    }
    // Needed after either walk: it fills widgets beyond the end of the saved list and turns a null
    // choice, stored as found above, into its fallback.
    fillDefaults(widgets, linkTypes, result);
    return result;
}
