/*
 * Turns HTML's special characters into entities, so markup shows as text.
 */
#include "common/PlainText.h"

QString PlainText::escaped(const QString &text)
{
    return text.toHtmlEscaped();
}
