/*
 * Works out new scene lists from old ones for a single image slot: each editing function copies
 * the scenes, changes picture paths in the copy and returns it, so the caller decides whether to
 * take the result. List rows and scene indices are different numbers, since scenes without a
 * picture have no row; filled translates between them, and move relies on it.
 */
#include "scenes/ImageOrder.h"

#include "model/SceneTools.h"
#include "scenes/PromptApplier.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

QList<int> ImageOrder::filled(const QList<Scene> &scenes, int slot)
{
    QList<int> out;
    for (int i = 0; i < scenes.size(); ++i) {
        if (!scenes.at(i).imageAt(slot).isEmpty())
            out.append(i);
    }
    return out;
}

int ImageOrder::lastFilled(const QList<Scene> &scenes, int slot)
{
    for (int i = int(scenes.size()) - 1; i >= 0; --i) {
        if (!scenes.at(i).imageAt(slot).isEmpty())
            return i;
    }
    return -1;
}

int ImageOrder::dropPosition(const QList<QRect> &rows, const QPoint &point, bool grid)
{
    if (rows.isEmpty())
        return 0;
    int candidate = 0;
    double best = 1e18;
    for (int i = 0; i < rows.size(); ++i) {
        const QRect &r = rows.at(i);
        if (r.contains(point)) {
            candidate = i;
            break;
        }
        const qint64 dx = point.x() - (r.left() + r.right()) / 2;
        const qint64 dy = point.y() - (r.top() + r.bottom()) / 2;
        // Squared distance orders the rows as well as the true one and needs no root; the products
        // are formed in 64 bits. On a tie the earlier row stays.
        const double distance = double(dx * dx + dy * dy);
        if (distance < best) {
            best = distance;
            candidate = i;
        }
    }
    const QRect &r = rows.at(candidate);
    // For a cell from 0 to 143 the middle is 71: a point at x = 70 lands before it, one at x = 71
    // after it.
    const bool before = grid ? point.x() < (r.left() + r.right()) / 2 : point.y() < (r.top() + r.bottom()) / 2;
    return before ? candidate : candidate + 1;
}

ImageOrder::Moved ImageOrder::move(const QList<Scene> &scenes, int slot, const QList<int> &rows, int target)
{
    const QList<int> rowsOf = filled(scenes, slot);
    const int n = int(rowsOf.size());
    // As a set, duplicates and the order of rows make no difference; the moved pictures keep their
    // list order.
    const QSet<int> picked(rows.cbegin(), rows.cend());
    QStringList moved, rest;
    int above = 0;
    for (int k = 0; k < n; ++k) {
        const QString picture = scenes.at(rowsOf.at(k)).imageAt(slot);
        if (picked.contains(k)) {
            moved.append(picture);
            if (k < target)
                ++above;
        } else {
            rest.append(picture);
        }
    }
    Moved out;
    out.scenes = scenes;
    // target counts rows of the full list, so moved rows above it are subtracted. For A B C D E
    // with rows 1 and 3 and target 4, above is 2, the rest is A C E and first is 2, which gives A
    // C B D E. The clamp keeps a target outside the list at one of its ends.
    out.first = std::clamp(target - above, 0, int(rest.size()));
    out.count = int(moved.size());
    const QStringList order = rest.mid(0, out.first) + moved + rest.mid(out.first);
    // order holds exactly n pictures, one for each filled scene, so scenes without a picture stay
    // empty.
    for (int k = 0; k < n; ++k)
        out.scenes[rowsOf.at(k)].imageRef(slot) = order.at(k);
    return out;
}

QStringList ImageOrder::sortedByName(const QStringList &paths)
{
    // The names are taken once, not in every comparison: thousands of files are chosen at once.
    QList<std::pair<QString, QString>> named;
    named.reserve(paths.size());
    for (const QString &path : paths)
        named.append({QFileInfo(path).fileName(), path});
    // Stable, so files of equal name from different folders keep the order they were chosen in.
    std::stable_sort(named.begin(), named.end(), [](const auto &a, const auto &b) {
        return SceneTools::naturalLess(a.first, b.first);
    });
    QStringList out;
    out.reserve(named.size());
    for (const auto &entry : std::as_const(named))
        out.append(entry.second);
    return out;
}

QList<Scene> ImageOrder::assign(const QList<Scene> &scenes, int slot, const QStringList &files, int start)
{
    QList<Scene> out = scenes;
    // Must come before the loop, which indexes up to start + size - 1: 4 files from scene 3 fill
    // indices 3 to 6 and need 7 scenes.
    PromptApplier::ensureScenes(out, start + int(files.size()));
    for (int k = 0; k < files.size(); ++k)
        out[start + k].imageRef(slot) = files.at(k);
    return out;
}

QList<Scene> ImageOrder::cleared(const QList<Scene> &scenes, int slot)
{
    QList<Scene> out = scenes;
    for (Scene &s : out)
        s.imageRef(slot).clear();
    return out;
}

QList<Scene> ImageOrder::cleared(const QList<Scene> &scenes, int slot, const QList<int> &indices)
{
    QList<Scene> out = scenes;
    for (const int i : indices) {
        if (i >= 0 && i < out.size())
            out[i].imageRef(slot).clear();
    }
    return out;
}

QString ImageOrder::importQuestion(int files, int lastFilled)
{
    return tr("%1 image(s) chosen.\n\n%2 scene(s) already have one. Add after them, or replace?")
        .arg(files)
        .arg(lastFilled + 1);
}

QString ImageOrder::clearQuestion(int imageCount, int slot)
{
    // Slots count from 0 and are shown from 1; with a single slot the number would tell the user
    // nothing.
    return imageCount < 2 ? tr("Remove the image from every scene?")
                          : tr("Remove image %1 from every scene?").arg(slot + 1);
}

QString ImageOrder::clearSelectedQuestion(int rows)
{
    return tr("Remove the image from %n selected scene(s)?", nullptr, rows);
}
