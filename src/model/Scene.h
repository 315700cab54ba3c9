#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

// One job of a run: the texts for the workflow's prompt fields and the pictures for its image
// inputs. A plain value, copied freely between store, editor, page and run.
class Scene
{
public:
    QString id;
    QString name;
    QString image;                  // picture 0; empty = none
    QStringList more;               // pictures 1 and up; entries may be empty gaps
    QMap<QString, QString> prompts; // slot key -> text; keys of vanished slots are kept
    bool selected = true;

    // Picture i: image for i <= 0, more[i - 1] when present, else empty.
    QString imageAt(int i) const;
    // Writable picture i; grows `more` with empty gaps as needed.
    QString &imageRef(int i);

    QJsonObject toJson() const;
    static Scene fromJson(const QJsonObject &object);
};
