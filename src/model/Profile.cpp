/*
 * Converts a profile to and from JSON in two forms and creates profile ids. The stored form
 * carries every field that differs from its default, and fromJson puts the same defaults back, so
 * a default has to be changed on both sides together. The export form carries the name, workflow
 * data and scenes, and reading it gives the profile a new id. Both forms share the scene helpers.
 */
#include "model/Profile.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>
#include <array>

namespace {
// Exports are written with this marker; the older one below is only accepted when reading.
const QLatin1String kExportMarker("quorvantelProfile");
const QLatin1String kOldExportMarker("pellwickProfile");

QJsonArray scenesToJson(const QList<Scene> &scenes)
{
    QJsonArray array;
    for (const Scene &scene : scenes)
        array.append(scene.toJson());
    return array;
}

QList<Scene> scenesFromJson(const QJsonValue &value)
{
    // Every element becomes a scene, so positions in the list never shift.
    QList<Scene> scenes;
    // A missing value or one that is no array gives an empty array, and so no scenes.
    const QJsonArray array = value.toArray();
    scenes.reserve(array.size());
    for (const QJsonValue &element : array)
        scenes.append(Scene::fromJson(element.toObject()));
    return scenes;
}

// Leaving out an empty object loses nothing, since toObject on a missing key gives an empty object
// again.
void insertObjectIfFilled(QJsonObject &object, QLatin1String key, const QJsonObject &value)
{
    if (!value.isEmpty())
        object.insert(key, value);
}
} // namespace

QString Profile::newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Draws the random bytes for up to 1024 ids at a time instead of asking the system generator once
// per id. A count of 2500 takes three draws, for 1024, 1024 and 452 ids. Zero or a negative count
// gives an empty list.
QStringList Profile::newIds(int count)
{
    // The layout of QUuid::createUuid(): 128 random bits, then the version nibble set to 4
    // ("random") and the two variant bits to 10 (RFC 4122), written as 8-4-4-4-12 lower-case hex.
    constexpr int kBytesPerId = 16;
    constexpr int kIdsPerDraw = 1024;
    static const char digits[] = "0123456789abcdef";
    QStringList out;
    if (count <= 0)
        return out;
    out.reserve(count);
    // Room for one full batch: 16 / 4 * 1024 = 4096 words, which is 16 KiB on the stack.
    std::array<quint32, kBytesPerId / 4 * kIdsPerDraw> words;
    while (out.size() < count) {
        const int batch = std::min(kIdsPerDraw, int(count - out.size()));
        // A last batch of 452 ids fills 452 * 16 / 4 = 1808 words, and the loop below reads no
        // further than that.
        QRandomGenerator::system()->fillRange(words.data(), qsizetype(batch) * kBytesPerId / 4);
        const auto *bytes = reinterpret_cast<const uchar *>(words.data());
        for (int n = 0; n < batch; ++n, bytes += kBytesPerId) {
            // 16 bytes give 32 digits, and 4 dashes make 36. The string starts uninitialised, so
            // the loop must write exactly this many characters.
            QString id(36, Qt::Uninitialized);
            QChar *c = id.data();
            for (int i = 0; i < kBytesPerId; ++i) {
                if (i == 4 || i == 6 || i == 8 || i == 10)
                    *c++ = QLatin1Char('-');
                uchar b = bytes[i];
                // Byte 6 carries the version in its high nibble, so 0xAB becomes 0x4B. Byte 8
                // carries the variant in its top two bits, so 0xFF becomes 0xBF.
                if (i == 6)
                    b = uchar((b & 0x0F) | 0x40);
                else if (i == 8)
                    b = uchar((b & 0x3F) | 0x80);
                *c++ = QLatin1Char(digits[b >> 4]);
                *c++ = QLatin1Char(digits[b & 0x0F]);
            }
            out.append(std::move(id));
        }
    }
    return out;
}

QJsonObject Profile::toJson() const
{
    QJsonObject o;
    o.insert(QLatin1String("id"), id);
    o.insert(QLatin1String("name"), name);
    o.insert(QLatin1String("projectName"), projectName);
    o.insert(QLatin1String("outputFolder"), outputFolder);
    if (!resultsFolder.isEmpty())
        o.insert(QLatin1String("resultsFolder"), resultsFolder);
    o.insert(QLatin1String("workflowFile"), workflowFile);
    if (!comfyWorkflow.isEmpty())
        o.insert(QLatin1String("comfyWorkflow"), comfyWorkflow);
    insertObjectIfFilled(o, QLatin1String("workflowGraph"), workflowGraph);
    insertObjectIfFilled(o, QLatin1String("nodeInfo"), nodeInfo);
    insertObjectIfFilled(o, QLatin1String("promptOverride"), promptOverride);
    if (!scenes.isEmpty())
        o.insert(QLatin1String("scenes"), scenesToJson(scenes));
    if (allowHelp)
        o.insert(QLatin1String("allowHelp"), true);
    // This and the following options are written only when they differ from the default that
    // fromJson assumes for a missing key.
    if (redoMode != 1)
        o.insert(QLatin1String("redoMode"), redoMode);
    if (!redoOnly.isEmpty())
        o.insert(QLatin1String("redoOnly"), redoOnly);
    if (sickAfter != 3)
        o.insert(QLatin1String("sickAfter"), sickAfter);
    QJsonObject minutes;
    for (auto it = pcMinutes.cbegin(); it != pcMinutes.cend(); ++it) {
        // Zero and negative minutes are dropped here and again on reading, so such an entry does
        // not survive a save.
        if (it.value() > 0)
            minutes.insert(it.key(), it.value());
    }
    if (!minutes.isEmpty())
        o.insert(QLatin1String("pcMinutes"), minutes);
    if (!timeoutTakesOut)
        o.insert(QLatin1String("timeoutTakesOut"), false);
    if (slowAction != 1)
        o.insert(QLatin1String("slowAction"), slowAction);
    if (slowMinutes != 20)
        o.insert(QLatin1String("slowMinutes"), slowMinutes);
    if (ramAction != 1)
        o.insert(QLatin1String("ramAction"), ramAction);
    // Written even at its default, because fromJson takes a missing key as the sign of an older
    // file and then guesses the value.
    o.insert(QLatin1String("runAuto"), runAuto);
    if (!connections.isEmpty())
        o.insert(QLatin1String("connections"), QJsonArray::fromStringList(connections));
    return o;
}

// Does not fail: a missing key or a value of the wrong type gives the default. An object without
// an id therefore yields a profile with an empty id.
Profile Profile::fromJson(const QJsonObject &o)
{
    Profile p;
    p.id = o.value(QLatin1String("id")).toString();
    p.name = o.value(QLatin1String("name")).toString();
    p.projectName = o.value(QLatin1String("projectName")).toString();
    p.outputFolder = o.value(QLatin1String("outputFolder")).toString();
    p.resultsFolder = o.value(QLatin1String("resultsFolder")).toString();
    p.workflowFile = o.value(QLatin1String("workflowFile")).toString();
    p.comfyWorkflow = o.value(QLatin1String("comfyWorkflow")).toString();
    p.workflowGraph = o.value(QLatin1String("workflowGraph")).toObject();
    p.nodeInfo = o.value(QLatin1String("nodeInfo")).toObject();
    p.promptOverride = o.value(QLatin1String("promptOverride")).toObject();
    p.scenes = scenesFromJson(o.value(QLatin1String("scenes")));
    p.allowHelp = o.value(QLatin1String("allowHelp")).toBool(false);
    p.redoMode = o.value(QLatin1String("redoMode")).toInt(1);
    p.redoOnly = o.value(QLatin1String("redoOnly")).toString();
    p.sickAfter = o.value(QLatin1String("sickAfter")).toInt(3);
    const QJsonObject minutes = o.value(QLatin1String("pcMinutes")).toObject();
    for (auto it = minutes.constBegin(); it != minutes.constEnd(); ++it) {
        // toInt gives 0 for text and for fractions such as 2.5, so those entries are skipped as
        // well.
        const int value = it.value().toInt(0);
        if (value > 0)
            p.pcMinutes.insert(it.key(), value);
    }
    p.timeoutTakesOut = o.value(QLatin1String("timeoutTakesOut")).toBool(true);
    p.slowAction = o.value(QLatin1String("slowAction")).toInt(1);
    p.slowMinutes = o.value(QLatin1String("slowMinutes")).toInt(20);
    p.ramAction = o.value(QLatin1String("ramAction")).toInt(1);
    // Without the key, the mere presence of one of the five options below decides: {"redoMode": 2}
    // gives false, an object with none of them gives true. This works because toJson leaves out
    // options at their default.
    if (o.contains(QLatin1String("runAuto"))) {
        p.runAuto = o.value(QLatin1String("runAuto")).toBool(true);
    } else {
        // Files from before the switch existed: any hand-set run option means it was off.
        p.runAuto = !(o.contains(QLatin1String("redoMode")) || o.contains(QLatin1String("sickAfter"))
                      || o.contains(QLatin1String("pcMinutes")) || o.contains(QLatin1String("timeoutTakesOut"))
                      || o.contains(QLatin1String("redoOnly")));
    }
    const QJsonArray connections = o.value(QLatin1String("connections")).toArray();
    p.connections.reserve(connections.size());
    // An entry that is no string becomes an empty one, so the list keeps its length and order.
    for (const QJsonValue &entry : connections)
        p.connections.append(entry.toString());
    return p;
}

// Leaves out the id, the folders, the workflow file, the run options and the connections. A
// profile read back from it has the initial values of Profile for those, apart from the id. The
// scenes are written even when there are none.
QJsonObject Profile::toExportJson() const
{
    QJsonObject o;
    o.insert(kExportMarker, 1);
    o.insert(QLatin1String("name"), name);
    o.insert(QLatin1String("projectName"), projectName);
    if (!comfyWorkflow.isEmpty())
        o.insert(QLatin1String("comfyWorkflow"), comfyWorkflow);
    insertObjectIfFilled(o, QLatin1String("workflowGraph"), workflowGraph);
    insertObjectIfFilled(o, QLatin1String("nodeInfo"), nodeInfo);
    insertObjectIfFilled(o, QLatin1String("promptOverride"), promptOverride);
    o.insert(QLatin1String("scenes"), scenesToJson(scenes));
    return o;
}

// Returns false when neither marker is present or the name is blank; out is then left untouched.
bool Profile::fromExportJson(const QJsonObject &o, Profile &out)
{
    // The marker has to be the number 1; a text "1" reads as 0 and is refused.
    if (o.value(kExportMarker).toInt(0) != 1 && o.value(kOldExportMarker).toInt(0) != 1)
        return false;
    Profile p;
    // An id in the object is ignored, so importing the same export twice gives two separate
    // profiles.
    p.id = newId();
    p.name = o.value(QLatin1String("name")).toString();
    p.projectName = o.value(QLatin1String("projectName")).toString();
    p.comfyWorkflow = o.value(QLatin1String("comfyWorkflow")).toString();
    p.workflowGraph = o.value(QLatin1String("workflowGraph")).toObject();
    p.nodeInfo = o.value(QLatin1String("nodeInfo")).toObject();
    p.promptOverride = o.value(QLatin1String("promptOverride")).toObject();
    p.scenes = scenesFromJson(o.value(QLatin1String("scenes")));
    // Checked before out is assigned. The name is trimmed for this test only and keeps its outer
    // spaces.
    if (p.name.trimmed().isEmpty())
        return false;
    out = p;
    return true;
}
