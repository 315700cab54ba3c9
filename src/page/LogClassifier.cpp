#include "page/LogClassifier.h"

#include "i18n/Translations.h"

#include <initializer_list>

namespace {

bool containsAny(const QString &s, std::initializer_list<const char *> phrases)
{
    for (const char *phrase : phrases) {
        if (s.contains(QLatin1String(phrase)))
            return true;
    }
    return false;
}

} // namespace

QColor LogClassifier::colourOf(const QString &text)
{
    const QString s = Translations::toEnglish(text).toLower();
    // The order matters: a full disk says "paused", a handed-back scene "could not", a finished
    // run with failures "finished", a start that did not happen "connected".
    if (containsAny(s, {"disk is full"}))
        return kWarning;
    if (containsAny(s, {", 0 failed"}))
        return kGood;
    if (containsAny(s, {"no longer reachable", "does not answer", "goes back to the queue"}))
        return kWarning;
    if (containsAny(s,
                    {"fail", "error", "cannot", "can't", "could not", "lost", "skipped parts", "no node that saves",
                     "not connected", "did not start"}))
        return kBad;
    if (containsAny(s, {"paused", "pause ", "stop", "pause requested", "pause cancelled", ": done", "finished", "saved",
                        "connected"}))
        return kGood;
    return QColor();
}
