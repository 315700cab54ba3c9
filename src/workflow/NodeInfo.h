#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// Node information: the extract of ComfyUI's node definitions for the classes of one graph.
//
//   { "<class>": { "input": { "required": { "<name>": ["STRING", {"multiline": true}] },
//                             "optional": { ... } },
//                  "output": ["CONDITIONING", ...] } }
//
// An input spec has the type as element 0 ("COMBO" for a list of choices) and, only for
// multi-line text, {"multiline": true} as element 1. An empty object knows no class.
class NodeInfo
{
public:
    // True when the information has an entry for the class.
    static bool hasClass(const QJsonObject &info, const QString &classType);
    // The definition of an input, looked up under "required" first, then "optional"; Null when absent.
    static QJsonValue inputSpec(const QJsonObject &info, const QString &classType, const QString &input);
    // The class's "output" list as texts (non-texts read as empty texts).
    static QStringList outputTypes(const QJsonObject &info, const QString &classType);
    // A spec that declares multi-line text: ["STRING", {"multiline": true}].
    static bool isMultilineString(const QJsonValue &spec);
    // A spec whose type (element 0) is exactly the given text.
    static bool specHasType(const QJsonValue &spec, const QString &type);

    // Building from the server's definitions. The definition of one input in stored form; an empty
    // array when the server's spec is not a non-empty array (the input is then left out).
    static QJsonArray specFromServer(const QJsonValue &serverSpec);
    // The class entry for one server definition of "/object_info".
    static QJsonObject classEntryFromServer(const QJsonObject &definition);

private:
    NodeInfo() = delete;
};
