/*
 * Derives from an analysed workflow which texts and pictures a scene has to supply, and checks,
 * names, orders and fingerprints scenes. The slots made by slotsFor carry the keys under which a
 * scene stores its texts, and problems and needsAttention look those texts up again by the same
 * keys. Picture numbers follow the sorted order of imageTargets, while imageCount limits how many
 * of them a scene is asked for. Nothing is kept between calls.
 */
#include "model/SceneTools.h"

#include "common/NaturalOrder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

QString slotLabel(const QString &kind, const QString &prompt, int number, bool numbered)
{
    if (!numbered)
        return kind + QLatin1Char(' ') + prompt;
    // All three parts go in with one arg call, so a "%" marker inside a translated word is not
    // filled by a later part.
    return QStringLiteral("%1 %2 %3").arg(kind, prompt, QString::number(number));
}

// Adds the slots of one kind (positive or negative) of one stage.
void addSlots(QList<PromptSlot> &out, const WorkflowStage &stage, bool manual, bool negative)
{
    const QList<WorkflowTarget> &targets = negative ? stage.negative : stage.positive;
    if (targets.isEmpty())
        return;
    // The stage digit and the sign letter open each key, so equal nodes in different stages or
    // signs cannot share a text.
    const QString digit = stage.video ? QStringLiteral("1") : QStringLiteral("0");
    const QString kind = stage.video ? QCoreApplication::translate("Scene", "Video")
                                     : QCoreApplication::translate("Scene", "Image");
    const QString prompt = negative ? QCoreApplication::translate("Scene", "negative prompt")
                                    : QCoreApplication::translate("Scene", "prompt");
    const QString letter = negative ? QStringLiteral("n") : QStringLiteral("p");
    const int stageNumber = stage.video ? 1 : 0;

    // Manual choice gives each target its own slot and text. The key names node and input, so node
    // "6" with input "text" in a positive image stage gives "0|p|6:text", whatever its position in
    // the list.
    if (manual) {
        const bool numbered = targets.size() >= 2;
        for (int n = 0; n < targets.size(); ++n) {
            const WorkflowTarget &target = targets.at(n);
            PromptSlot slot;
            slot.key = digit + QLatin1Char('|') + letter + QLatin1Char('|') + target.node + QLatin1Char(':')
                + target.input;
            slot.label = slotLabel(kind, prompt, n + 1, numbered);
            slot.stage = stageNumber;
            slot.negative = negative;
            slot.targets = QList<WorkflowTarget>{target};
            out.append(slot);
        }
        return;
    }

    // Automatic choice makes one slot per group, and the targets of a group share its text.
    // Without groups, all targets of this sign form a single group.
    const QList<QList<WorkflowTarget>> &given = negative ? stage.negativeGroups : stage.positiveGroups;
    const QList<QList<WorkflowTarget>> groups = given.isEmpty() ? QList<QList<WorkflowTarget>>{targets} : given;
    const bool numbered = groups.size() >= 2;
    for (int i = 0; i < groups.size(); ++i) {
        PromptSlot slot;
        slot.key = digit + QLatin1Char('|') + letter + QStringLiteral("|auto");
        // The first group keeps the plain key and later ones add their number from 2, as in
        // "0|p|auto" and "0|p|auto2". These keys follow the position of the group, so reordering
        // groups moves the stored texts to other targets.
        if (i >= 1)
            slot.key += QString::number(i + 1);
        slot.label = slotLabel(kind, prompt, i + 1, numbered);
        slot.stage = stageNumber;
        slot.negative = negative;
        slot.targets = groups.at(i);
        out.append(slot);
    }
}

// True when NaturalOrder sees no difference before its exact-text tie-break: the same length,
// and at every position either equal digit values or the same case-folded character.
bool naturallyEqual(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QChar ca = a.at(i), cb = b.at(i);
        if (ca == cb)
            continue;
        const bool da = ca.isDigit(), db = cb.isDigit();
        if (da != db)
            return false;
        // Digits compare by value, so the same digit in two scripts counts as equal, and other
        // characters compare without letter case.
        if (da ? ca.digitValue() != cb.digitValue() : ca.toCaseFolded() != cb.toCaseFolded())
            return false;
    }
    return true;
}

int imageInputCount(const WorkflowInfo &info)
{
    int count = 0;
    for (const WorkflowStage &stage : info.stages)
        count += int(stage.images.size());
    return count;
}

} // namespace

QList<PromptSlot> SceneTools::slotsFor(const WorkflowInfo &info)
{
    QList<PromptSlot> out;
    for (const WorkflowStage &stage : info.stages) {
        addSlots(out, stage, info.manual, false);
        addSlots(out, stage, info.manual, true);
    }
    return out;
}

bool SceneTools::imageTargetLess(const WorkflowTarget &a, const WorkflowTarget &b)
{
    // Numeric ids and the others form two blocks, so that the order stays total on mixed lists
    // (comparing "9" < "10" by value but "10" < "5:12" by text would cycle).
    bool aNumeric = false, bNumeric = false;
    const int an = a.node.toInt(&aNumeric, 10);
    const int bn = b.node.toInt(&bNumeric, 10);
    // By value "9" comes before "10", which comparing them as text would reverse. An id such as
    // "5:12" fails the conversion and lands behind both.
    if (aNumeric && bNumeric)
        return an < bn;
    if (aNumeric != bNumeric)
        return aNumeric;
    return QString::compare(a.node, b.node, Qt::CaseSensitive) < 0;
}

QList<WorkflowTarget> SceneTools::imageTargets(const WorkflowInfo &info)
{
    QList<WorkflowTarget> out;
    for (const WorkflowStage &stage : info.stages)
        out += stage.images;
    // A stable sort keeps inputs that compare equal, such as two on the same node id, in stage
    // order, so the picture numbers do not change between calls.
    std::stable_sort(out.begin(), out.end(), &SceneTools::imageTargetLess);
    return out;
}

bool SceneTools::needsImage(const WorkflowInfo &info)
{
    return imageInputCount(info) > 0;
}

int SceneTools::imageCount(const WorkflowInfo &info)
{
    const int count = imageInputCount(info);
    // Nine inputs give 6, and no input gives 0.
    return count <= 0 ? 0 : std::clamp(count, 1, 6);
}

QStringList SceneTools::problems(const Scene &scene, const QList<PromptSlot> &promptSlots, int imageCount)
{
    QStringList out;
    for (const PromptSlot &slot : promptSlots) {
        // A negative prompt may stay empty.
        if (slot.negative)
            continue;
        if (scene.prompts.value(slot.key).trimmed().isEmpty()) {
            out.append(QCoreApplication::translate("Scene", "A prompt is empty."));
            // The message names no slot, so it is added once however many prompts are empty.
            break;
        }
    }
    if (imageCount <= 0)
        return out;
    // With a single picture the messages carry no number.
    if (imageCount == 1) {
        if (scene.image.isEmpty())
            out.append(QCoreApplication::translate("Scene", "No image chosen."));
        else if (!QFileInfo::exists(scene.image))
            out.append(QCoreApplication::translate("Scene", "The image file was not found."));
        return out;
    }
    for (int n = 1; n <= imageCount; ++n) {
        // The texts count pictures from 1, imageAt from 0.
        const QString path = scene.imageAt(n - 1);
        if (path.isEmpty())
            out.append(QCoreApplication::translate("Scene", "Image %1 is missing.").arg(n));
        else if (!QFileInfo::exists(path))
            out.append(QCoreApplication::translate("Scene", "The file of image %1 was not found.").arg(n));
    }
    return out;
}

// Has to apply the same conditions as problems(), or a scene could be marked without a reason to
// show. It stops at the first hit, and an image count of 0 skips the file checks.
bool SceneTools::needsAttention(const Scene &scene, const QList<PromptSlot> &promptSlots, int imageCount)
{
    for (const PromptSlot &slot : promptSlots) {
        if (!slot.negative && scene.prompts.value(slot.key).trimmed().isEmpty())
            return true;
    }
    for (int n = 0; n < imageCount; ++n) {
        const QString path = scene.imageAt(n);
        if (path.isEmpty() || !QFileInfo::exists(path))
            return true;
    }
    return false;
}

// Id, name and `selected` stay out, so renaming or deselecting a scene keeps its fingerprint.
// Pictures count by path, not by content. Changing the order, the separators or the trimming here
// changes the results for unchanged scenes.
QString SceneTools::fingerprint(const Scene &scene)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    // QMap runs in key order, so the order in which the texts were entered does not matter.
    for (auto it = scene.prompts.cbegin(); it != scene.prompts.cend(); ++it) {
        hash.addData(it.key().toUtf8());
        // The separators mark where each part ends; without them key "a" with text "bc" would hash
        // like key "ab" with text "c".
        hash.addData(QByteArrayView("\x1f", 1));
        hash.addData(it.value().trimmed().toUtf8());
        hash.addData(QByteArrayView("\x1e", 1));
    }
    hash.addData(scene.image.toUtf8());
    for (const QString &path : scene.more) {
        hash.addData(QByteArrayView("\x1d", 1));
        hash.addData(path.toUtf8());
    }
    return QString::fromLatin1(hash.result().toHex());
}

// Names that differ only in letter case, such as "a1" and "A1", are not less than each other in
// either direction, so a sort treats them as equal.
bool SceneTools::naturalLess(const QString &a, const QString &b)
{
    const int order = NaturalOrder::compare(a, b);
    if (order == 0)
        return false;
    // NaturalOrder separates texts it finds equal only by their exact text at the very end; here
    // letter case must not count, so such ties fall back to a case-blind comparison.
    if (naturallyEqual(a, b))
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    return order < 0;
}

// `number` counts from 0 and is shown from 1, padded to three digits: 0 gives "001", 11 gives
// "012" and 999 gives "1000".
QString SceneTools::defaultSceneName(int number)
{
    return sceneNamePattern().arg(number + 1, 3, 10, QLatin1Char('0'));
}

QString SceneTools::sceneNamePattern()
{
    return QCoreApplication::translate("Scene", "Scene %1");
}

// The strongest kind of break found decides for the whole text, and weaker ones then stay inside
// the blocks. "a\n\nb\n---\nc" gives the two blocks "a\n\nb" and "c", with the blank line kept in
// the first.
QStringList SceneTools::splitPromptBlocks(const QString &text, bool splitLines)
{
    static const QRegularExpression separator(QStringLiteral("\\n[ \\t]*(?:-{3,}|={3,})[ \\t]*(?:\\n|$)"));
    static const QRegularExpression blankLines(QStringLiteral("\\n[ \\t]*\\n+"));

    QString work = text;
    // trimmed() does not take off a byte-order mark, so it would otherwise stay in a block.
    work.remove(QChar(0xFEFF));
    // Pairs have to go first; replacing the single "\r" before them would turn each "\r\n" into
    // two breaks, which reads as a blank line.
    work.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    work.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    QStringList parts;
    if (work.contains(separator))
        parts = work.split(separator, Qt::KeepEmptyParts);
    else if (work.contains(blankLines))
        parts = work.split(blankLines, Qt::KeepEmptyParts);
    else if (splitLines)
        parts = work.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    else
        parts = QStringList{work};

    // Empty parts are dropped only here, after trimming, so a part of nothing but spaces goes too
    // and a blank text gives an empty list.
    QStringList out;
    for (const QString &part : parts) {
        const QString block = part.trimmed();
        if (!block.isEmpty())
            out.append(block);
    }
    return out;
}
