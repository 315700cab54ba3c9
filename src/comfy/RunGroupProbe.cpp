/*
 * Compares an API-form workflow with the "/object_info" answer of a ComfyUI and lists the node
 * classes and model files the server lacks. Each node is looked up by its class first; only for a
 * known class are its text inputs checked against the declared choices. Whatever cannot be checked
 * is passed over, so the result names only what the answer shows to be absent. A second step turns
 * such a list into a short message.
 */
#include "comfy/RunGroupProbe.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonValue>

namespace {

const QStringList &modelExt()
{
    static const QStringList ext = {
        QStringLiteral(".safetensors"), QStringLiteral(".ckpt"), QStringLiteral(".pt"), QStringLiteral(".pth"),
        QStringLiteral(".gguf"),        QStringLiteral(".bin"),  QStringLiteral(".sft"),
    };
    return ext;
}

bool isModelFile(const QString &value)
{
    const QString lower = value.toLower();
    for (const QString &e : modelExt()) {
        if (lower.endsWith(e))
            return true;
    }
    return false;
}

// Workflows and servers may write subfolders with either slash, so both sides are brought to "/"
// before they are compared.
QString slashed(QString text)
{
    return text.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// The values an input may take, in either choice form ComfyUI uses: [[...], {...}] or
// ["COMBO", {"options": [...]}]. False when the declaration allows no check.
bool allowedValues(const QJsonValue &decl, QJsonArray *out)
{
    const QJsonArray a = decl.toArray();
    if (a.isEmpty())
        return false;
    // An empty choice list still allows a check: a server that offers no files lacks every model
    // asked for.
    if (a.at(0).isArray()) {
        *out = a.at(0).toArray();
        return true;
    }
    if (a.at(0).isString() && a.at(0).toString() == QLatin1String("COMBO") && a.size() >= 2) {
        *out = a.at(1).toObject().value(QLatin1String("options")).toArray();
        return true;
    }
    // Other declarations, such as ["STRING", {}], name no choices to compare with.
    return false;
}

} // namespace

QStringList RunGroupProbe::missingOn(const QJsonObject &graph, const QJsonObject &objectInfo)
{
    QStringList models;
    QStringList nodes;
    for (auto node = graph.constBegin(); node != graph.constEnd(); ++node) {
        const QJsonObject n = node.value().toObject();
        const QString cls = n.value(QLatin1String("class_type")).toString();
        if (cls.isEmpty())
            continue;
        if (!objectInfo.contains(cls)) {
            if (!nodes.contains(cls))
                nodes << cls;
            // Without a declaration the inputs cannot be checked, so the node is reported alone,
            // without its models.
            continue;
        }
        const QJsonObject decl = objectInfo.value(cls).toObject().value(QLatin1String("input")).toObject();
        const QJsonObject required = decl.value(QLatin1String("required")).toObject();
        const QJsonObject optional = decl.value(QLatin1String("optional")).toObject();
        const QJsonObject inputs = n.value(QLatin1String("inputs")).toObject();
        for (auto in = inputs.constBegin(); in != inputs.constEnd(); ++in) {
            // Links to other nodes are arrays in the API form; only plain text can name a file.
            if (!in.value().isString())
                continue;
            const QString value = in.value().toString();
            if (!isModelFile(value))
                continue;
            // An input declared in neither group gives an undefined value, which allowedValues
            // turns down, so it is not reported.
            const QJsonValue inputDecl = required.contains(in.key()) ? required.value(in.key()) : optional.value(in.key());
            QJsonArray allowed;
            if (!allowedValues(inputDecl, &allowed))
                continue;
            const QString wanted = slashed(value);
            bool present = false;
            for (const QJsonValue &v : std::as_const(allowed)) {
                // The extension test ignores case, but the name itself must match exactly apart
                // from the slashes.
                if (slashed(v.toVariant().toString()) == wanted) {
                    present = true;
                    break;
                }
            }
            // The workflow's own spelling is kept, so the same file written with both slashes
            // gives two items.
            if (!present && !models.contains(value))
                models << value;
        }
    }
    QStringList out;
    // The context is named because this class is no QObject with a tr() of its own.
    for (const QString &m : std::as_const(models))
        out << QCoreApplication::translate("RunGroup", "model %1").arg(m);
    for (const QString &c : std::as_const(nodes))
        out << QCoreApplication::translate("RunGroup", "node %1").arg(c);
    return out;
}

QString RunGroupProbe::missingMessage(const QString &name, const QStringList &missing)
{
    // Eight missing items give the first six and "and 2 more".
    QStringList items = missing.mid(0, 6);
    if (missing.size() > 6)
        items << QCoreApplication::translate("RunGroup", "and %1 more").arg(missing.size() - 6);
    return QCoreApplication::translate("RunGroup", "%1 is missing: %2").arg(name, items.join(QStringLiteral(", ")));
}
