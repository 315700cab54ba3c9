/*
 * Looks up input specs and output types in a compact table of node classes, and builds the entries
 * of that table from the server's larger definitions. classEntryFromServer runs each input through
 * specFromServer, and the lookups later read the form those two produce. The functions keep no
 * state, and missing or mistyped JSON reads as empty values.
 */
#include "workflow/NodeInfo.h"

bool NodeInfo::hasClass(const QJsonObject &info, const QString &classType)
{
    return info.contains(classType);
}

QJsonValue NodeInfo::inputSpec(const QJsonObject &info, const QString &classType, const QString &input)
{
    // Each step falls back to an empty object, so an unknown class ends in Null just like an
    // unknown input.
    const QJsonObject inputs = info.value(classType).toObject().value(QLatin1String("input")).toObject();
    const QJsonObject required = inputs.value(QLatin1String("required")).toObject();
    if (required.contains(input))
        return required.value(input);
    const QJsonObject optional = inputs.value(QLatin1String("optional")).toObject();
    if (optional.contains(input))
        return optional.value(input);
    return QJsonValue(QJsonValue::Null);
}

QStringList NodeInfo::outputTypes(const QJsonObject &info, const QString &classType)
{
    QStringList out;
    const QJsonArray outputs = info.value(classType).toObject().value(QLatin1String("output")).toArray();
    out.reserve(outputs.size());
    // Unusable entries keep their place as empty texts, so an index into the list still matches
    // the output slot.
    for (const QJsonValue &v : outputs)
        out.append(v.toString());
    return out;
}

bool NodeInfo::isMultilineString(const QJsonValue &spec)
{
    if (!spec.isArray())
        return false;
    const QJsonArray a = spec.toArray();
    if (a.size() < 2 || !a.at(0).isString() || a.at(0).toString() != QLatin1String("STRING") || !a.at(1).isObject())
        return false;
    const QJsonValue multiline = a.at(1).toObject().value(QLatin1String("multiline"));
    // Only a real JSON true counts; 1 or "true" does not.
    return multiline.isBool() && multiline.toBool();
}

bool NodeInfo::specHasType(const QJsonValue &spec, const QString &type)
{
    if (!spec.isArray())
        return false;
    const QJsonArray a = spec.toArray();
    return !a.isEmpty() && a.at(0).isString() && a.at(0).toString() == type;
}

QJsonArray NodeInfo::specFromServer(const QJsonValue &serverSpec)
{
    QJsonArray out;
    const QJsonArray a = serverSpec.toArray();
    if (!serverSpec.isArray() || a.isEmpty())
        return out;
    // A list of choices is reduced to its type, so [["euler", "heun"]] becomes ["COMBO"] and the
    // choices are not kept.
    out.append(a.at(0).isString() ? a.at(0).toString() : QStringLiteral("COMBO"));
    if (a.size() > 1 && a.at(1).isObject()) {
        const QJsonValue multiline = a.at(1).toObject().value(QLatin1String("multiline"));
        // Other options, such as a default, are dropped, and so is multiline when it is false.
        if (multiline.isBool() && multiline.toBool())
            out.append(QJsonObject{{QStringLiteral("multiline"), true}});
    }
    return out;
}

QJsonObject NodeInfo::classEntryFromServer(const QJsonObject &definition)
{
    const QJsonObject serverInputs = definition.value(QLatin1String("input")).toObject();
    QJsonObject inputs;
    for (const QLatin1String section : {QLatin1String("required"), QLatin1String("optional")}) {
        QJsonObject specs;
        const QJsonObject given = serverInputs.value(section).toObject();
        for (auto it = given.constBegin(); it != given.constEnd(); ++it) {
            const QJsonArray spec = specFromServer(it.value());
            if (!spec.isEmpty())
                specs.insert(it.key(), spec);
        }
        // Each section is stored even when it has no inputs.
        inputs.insert(section, specs);
    }
    return QJsonObject{{QStringLiteral("input"), inputs},
                       {QStringLiteral("output"), definition.value(QLatin1String("output")).toArray()}};
}
