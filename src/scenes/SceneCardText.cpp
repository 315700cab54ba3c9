/*
 * Turns a scene into the rich text of its closed card. viewHtml writes the name line and then a
 * table with one row per slot, taking the value cells from valueHtml. Scene texts are escaped
 * before they enter the markup, and nothing is kept between calls.
 */
#include "scenes/SceneCardText.h"

#include "model/SceneTools.h"

QString SceneCardText::valueHtml(const QString &text, bool negative)
{
    QString value = text.trimmed();
    if (value.isEmpty()) {
        const QString color = negative ? QStringLiteral("gray") : QStringLiteral("#e8a33d");
        const QString marker = negative ? tr("(none)") : tr("(empty)");
        return QStringLiteral("<span style='color:%1;'>%2</span>").arg(color, marker);
    }
    // Cut before escaping, so that an escaped character is never split in the middle. A text of
    // 401 characters becomes its first 400 and an ellipsis.
    if (value.size() > kCutAt)
        value = value.left(kCutAt) + QChar(0x2026);
    value = value.toHtmlEscaped();
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return value;
}

QString SceneCardText::viewHtml(const Scene &scene, const QList<PromptSlot> &slots, int imageCount, const QColor &muted,
                                bool rightToLeft)
{
    const bool warn = SceneTools::needsAttention(scene, slots, imageCount);
    const QString warning = warn ? QStringLiteral(" <span style='color:#e8a33d;'>&#9888;</span>") : QString();
    const QString direction = rightToLeft ? QStringLiteral(" dir='rtl' align='right'") : QString();

    // One arg call fills all places in a single pass, so a "%2" typed in a scene name stays as it
    // is. The rows below rely on the same for prompts.
    QString html = QStringLiteral("<p style='margin:0;'%3><b>%1</b>%2</p><p style='margin:0;'>&nbsp;</p>")
                       .arg(scene.name.toHtmlEscaped(), warning, direction);
    html += QStringLiteral("<table cellspacing='0' cellpadding='0' width='100%'>");
    const QString mutedName = muted.name();
    for (int k = 0; k < slots.size(); ++k) {
        const PromptSlot &slot = slots.at(k);
        const QString value = valueHtml(scene.prompts.value(slot.key), slot.negative);
        if (k > 0)
            html += QStringLiteral("<tr><td colspan='2'>&nbsp;</td></tr>");
        const QString field =
            QStringLiteral("<span style='color:%2;'>%1:</span>").arg(slot.label.toHtmlEscaped().toLower(), mutedName);
        // Right to left, the cells change places: the value comes first and the field name goes in
        // the second cell, still 190 wide.
        if (rightToLeft)
            html += QStringLiteral("<tr><td valign='top' dir='rtl' align='right'>%2</td>"
                                   "<td width='190' valign='top' dir='rtl' align='right'>%1</td></tr>")
                        .arg(field, value);
        else
            html += QStringLiteral("<tr><td width='190' valign='top'>%1</td><td valign='top'>%2</td></tr>")
                        .arg(field, value);
    }
    html += QStringLiteral("</table>");
    return html;
}
