/*
 * Gives access to a scene's pictures by one running index and converts the scene to and from JSON.
 * toJson leaves out an empty picture, an empty `more` and a set `selected`, and fromJson falls
 * back to the same defaults, so both sides must change together.
 */
#include "model/Scene.h"

#include <QJsonArray>
#include <QJsonValue>

QString Scene::imageAt(int i) const
{
    if (i <= 0)
        return image;
    if (i <= more.size())
        return more.at(i - 1);
    return QString();
}

// The reference points into this scene, so it must not be kept across a call that grows `more`.
// For i = 3 with an empty `more`, three gaps are appended and more[2] is returned.
QString &Scene::imageRef(int i)
{
    if (i < 1)
        return image;
    while (more.size() < i)
        more.append(QString());
    return more[i - 1];
}

QJsonObject Scene::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("name"), name);
    if (!image.isEmpty())
        object.insert(QStringLiteral("image"), image);
    if (!more.isEmpty())
        object.insert(QStringLiteral("more"), QJsonArray::fromStringList(more));
    QJsonObject texts;
    for (auto it = prompts.cbegin(); it != prompts.cend(); ++it)
        texts.insert(it.key(), it.value());
    object.insert(QStringLiteral("prompts"), texts);
    // Written only when false, because a missing key reads back as true.
    if (!selected)
        object.insert(QStringLiteral("selected"), false);
    return object;
}

Scene Scene::fromJson(const QJsonObject &object)
{
    // Lenient: a missing or mistyped key keeps its default, the rest is still read.
    Scene scene;
    scene.id = object.value(QStringLiteral("id")).toString();
    scene.name = object.value(QStringLiteral("name")).toString();
    scene.image = object.value(QStringLiteral("image")).toString();
    const QJsonValue more = object.value(QStringLiteral("more"));
    if (more.isArray()) {
        const QJsonArray list = more.toArray();
        for (const QJsonValue &entry : list)
            scene.more.append(entry.toString()); // a non-string keeps its position as a gap
    }
    const QJsonValue prompts = object.value(QStringLiteral("prompts"));
    if (prompts.isObject()) {
        const QJsonObject texts = prompts.toObject();
        for (auto it = texts.constBegin(); it != texts.constEnd(); ++it)
            scene.prompts.insert(it.key(), it.value().toString());
    }
    const QJsonValue selected = object.value(QStringLiteral("selected"));
    if (selected.isBool())
        scene.selected = selected.toBool();
    return scene;
}
