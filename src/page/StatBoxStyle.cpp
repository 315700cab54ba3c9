/*
 * Turns a run's counts and state into colours, badge texts and Qt style sheets. boxes() and
 * badge() decide what is to be shown, and the style functions write chosen colours into style
 * sheet text. Nothing is kept between calls, so after a change of theme or progress the caller has
 * to ask again.
 */
#include "page/StatBoxStyle.h"

StatBoxStyle::Boxes StatBoxStyle::boxes(const RunProgress &p, const RunView &run, bool failedRemembered,
                                        const ThemeTokens &t)
{
    Boxes b;
    b.done = {p.done, t.ok, t.ok};
    // With no failures the box falls back to the border colour and a muted number, so a 0 raises
    // no alarm.
    b.failed = p.failed > 0 ? Box{p.failed, t.bad, t.bad} : Box{p.failed, t.border, t.muted};
    b.left = {p.remaining(), t.muted, t.text};
    b.failedClickable = run.idleAndFree() && failedRemembered;
    return b;
}

QString StatBoxStyle::valueStyle(const QColor &number)
{
    return QStringLiteral("color:%1; background:transparent; border:none; font-size:28px; font-weight:bold;")
        .arg(number.name());
}

QString StatBoxStyle::boxStyle(const ThemeTokens &t, const QColor &stripe)
{
    // QLabel is itself a QFrame, so the object name in the selector keeps the border off the
    // labels inside. The left border comes after the general one because the later declaration
    // wins.
    return QStringLiteral("QFrame#statBox{border:1px solid %1; border-left:4px solid %2; border-radius:8px; "
                          "background:%3;}QFrame#statBox QLabel{border:none; background:transparent;}")
        .arg(t.border.name(), stripe.name(), t.raised.name());
}

QString StatBoxStyle::clickableHover(const ThemeTokens &t)
{
    return QStringLiteral("QFrame#statBox:hover{background:%1; border-color:%2;}").arg(t.border.name(), t.bad.name());
}

QString StatBoxStyle::Badge::style() const
{
    return QStringLiteral("color:%1; font-size:14px; font-weight:bold;").arg(colour.name());
}

StatBoxStyle::Badge StatBoxStyle::badge(const RunProgress &p, const RunView &run, const ThemeTokens &t)
{
    // The order is the priority: an active run hides the queued state, and paused hides a
    // requested stop.
    if (run.active()) {
        if (run.paused())
            return {tr("●  PAUSED"), t.warn};
        if (run.stopAfterRequested)
            return {tr("●  STOPPING AFTER THIS SCENE"), t.warn};
        return {tr("●  RUNNING"), t.ok};
    }
    if (run.queued)
        return {tr("●  WAITING FOR %1").arg(run.waitingFor.toUpper()), t.warn};
    // Failed scenes count as handled. With 3 done and 1 failed of 10, touched is 4 and the badge
    // says not finished; at 0 or at 10 it falls through to idle.
    const int touched = p.done + p.failed;
    if (touched > 0 && touched < p.total)
        return {tr("●  NOT FINISHED"), t.warn};
    return {tr("●  IDLE"), t.muted};
}

QString StatBoxStyle::tileStyle(const ThemeTokens &t)
{
    return QStringLiteral("QFrame#statBox{border:1px solid %1; border-radius:8px; background:%2;}"
                          "QFrame#statBox QLabel{border:none; background:transparent; font-size:14px;}")
        .arg(t.border.name(), t.raised.name());
}

QString StatBoxStyle::tileStatusStyle(bool ok, const ThemeTokens &t)
{
    return QStringLiteral("color:%1;").arg((ok ? t.ok : t.bad).name());
}
