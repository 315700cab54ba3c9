/*
 * Builds the rich text row of one PC in a run and reads back the links placed in it. row() picks
 * the text by status code, works out progress against the average scene time, and adds links for
 * what the run allows. parseLink() turns a clicked link into an action and its target, so the
 * prefixes "move:", "drop:" and "retry:" must stay the same on both sides.
 */
#include "page/PcRowText.h"

#include "common/PlainText.h"
#include "page/ProgressFormat.h"

#include <QUrl>

#include <algorithm>

namespace {

constexpr qint64 kSlowAtLeastMs = 60000;
constexpr int kSlowFactor = 3;

QString encoded(const QString &name)
{
    // Keeps quotes and spaces in a PC name from breaking the href attribute: "PC 1" becomes
    // "PC%201".
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
}

QString link(const QString &href, const QString &text)
{
    // Both values go into one arg() call. In chained calls the "%20" of an encoded name would be
    // taken for a placeholder.
    return QStringLiteral("  <a href=\"%1\" style=\"color:#f0883e;\">%2</a>").arg(href, PlainText::escaped(text));
}

} // namespace

bool PcRowText::isSlow(qint64 elapsedMs, qint64 averageMs)
{
    // The minute is a floor for short scenes: an average of 10 s sets the limit at 60 s, one of 40
    // s at 120 s. Without an average nothing is slow.
    return averageMs > 0 && elapsedMs > std::max(kSlowFactor * averageMs, kSlowAtLeastMs);
}

PcRowText::Row PcRowText::row(const RunGroupPcInfo &pc, const RunProgress &p, const RunView &run)
{
    Row r;
    const QString name = PlainText::escaped(pc.name);
    const qint64 avg = ProgressFormat::average(p);
    // The scene this PC makes, the first by row when the group named it for more than one.
    int sceneRow = -1;
    for (auto it = p.runningScenes.cbegin(); it != p.runningScenes.cend(); ++it) {
        if (it->pc == pc.name) {
            sceneRow = it.key();
            break;
        }
    }
    switch (pc.status) {
    case 0:
        // The PC is at work but no scene is listed for it yet, so there is no time to measure.
        if (sceneRow < 0) {
            r.text = tr("<b>%1</b> · starting a scene...").arg(name);
            r.busy = true;
        } else {
            const RunningScene &scene = p.runningScenes[sceneRow];
            const qint64 elapsed = scene.elapsedMs();
            // A single arg() call again, so a scene name holding "%3" stays as it is.
            r.text = tr("<b>%1</b> · %2 · %3")
                         .arg(name, PlainText::escaped(scene.name), ProgressFormat::formatTime(elapsed));
            if (avg >= 1)
                r.value = std::min(0.95, double(elapsed) / double(avg));
            else
                r.busy = true;
            if (isSlow(elapsed, avg)) {
                r.accent = true;
                r.text += QStringLiteral("  <span style=\"color:#f0883e;\">%1</span>")
                              .arg(PlainText::escaped(tr("taking much longer than usual")));
                if (run.mayMoveScene(sceneRow))
                    r.text += link(QStringLiteral("move:%1").arg(sceneRow), tr("Let another PC take over"));
            }
        }
        break;
    case 1:
        r.text = tr("<b>%1</b> · waiting for a scene").arg(name);
        break;
    case 2:
        r.text = tr("<b>%1</b> · not reachable, out of the run. It joins again by itself when it answers.").arg(name)
                 + link(QStringLiteral("retry:") + encoded(pc.name), tr("Try again now"));
        break;
    case 3:
        r.text = tr("<b>%1</b> · taken out of the run").arg(name);
        break;
    case 5:
        r.text = tr("<b>%1</b> · taken out of the run by you").arg(name);
        break;
    default:
        r.text = tr("<b>%1</b> · finished").arg(name);
        break;
    }
    // A PC that is out of the run or finished gets no such link.
    if ((pc.status == 0 || pc.status == 1) && run.mayRemovePc(pc.name))
        r.text += link(QStringLiteral("drop:") + encoded(pc.name), tr("Take this PC out"));
    return r;
}

PcRowText::Link PcRowText::parseLink(const QString &href)
{
    Link l;
    const auto rest = [&href](QLatin1String prefix) {
        // Undoes encoded() on the part after the prefix.
        return QUrl::fromPercentEncoding(href.mid(prefix.size()).toUtf8());
    };
    if (href.startsWith(QLatin1String("move:"))) {
        bool ok = false;
        const int row = href.mid(5).toInt(&ok);
        // A row that is not a number, as in "move:x", leaves the link as it was constructed.
        if (ok) {
            l.kind = Link::Move;
            l.row = row;
        }
    } else if (href.startsWith(QLatin1String("drop:"))) {
        l.kind = Link::Drop;
        l.pc = rest(QLatin1String("drop:"));
    } else if (href.startsWith(QLatin1String("retry:"))) {
        l.kind = Link::Retry;
        l.pc = rest(QLatin1String("retry:"));
    }
    return l;
}
