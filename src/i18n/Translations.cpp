/*
 * Loads one language's table into Qt's translation system and turns displayed text back into its
 * English source. install fills g_map and then derives g_back from it. toEnglish reads both,
 * trying whole texts first and patterns second. The two containers are plain globals without a
 * lock, so install has to finish before another thread calls toEnglish.
 */
#include "i18n/Translations.h"

#include "i18n/PairTranslator.h"
#include "i18n/ReversePattern.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>

#include <algorithm>
#include <iterator>

namespace {
// English text to translated text of the installed language; empty while English is in use.
QHash<QString, QString> g_map;
// Reverse patterns of the installed language, longest first.
QList<ReversePattern> g_back;
bool g_installed = false;

void buildBack()
{
    g_back.clear();
    for (auto it = g_map.cbegin(); it != g_map.cend(); ++it) {
        // A text without a placeholder is found by plain comparison in toEnglish, so it needs no
        // pattern.
        if (!it.key().contains(QLatin1Char('%')))
            continue;
        ReversePattern back = ReversePattern::build(it.value(), it.key());
        if (back.isValid())
            g_back.append(back);
    }
    ReversePattern::sortLongestFirst(g_back);
}

void setLayoutDirection(bool rtl)
{
    // The direction belongs to a GUI application; a plain core application has none to set.
    QCoreApplication *app = QCoreApplication::instance();
    if (app && !qobject_cast<QGuiApplication *>(app))
        return;
    QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
}
} // namespace

const QList<Translations::Language> &Translations::languages()
{
    static const QList<Language> list(std::begin(kLanguages), std::end(kLanguages));
    return list;
}

void Translations::install(const QString &code)
{
    if (!QCoreApplication::instance()) {
        qWarning("Translations::install: there is no application object to install into");
        return;
    }
    if (g_installed) {
        qWarning("Translations::install: the language is chosen once per start; this call is ignored");
        return;
    }
    // Set before the lookup, so English or an unknown code also uses up the one call that counts.
    g_installed = true;

    const QList<Language> &all = languages();
    const auto found = std::find_if(all.cbegin(), all.cend(), [&code](const Language &language) {
        return QLatin1String(language.code) == code;
    });
    // English has null pairs. Here g_map stays empty, and that makes toEnglish return its argument
    // unchanged.
    if (found == all.cend() || !found->pairs) {
        setLayoutDirection(false);
        return;
    }

    QHash<QString, QString> pairs;
    pairs.reserve(found->count);
    for (qint32 i = 0; i < found->count; ++i) {
        const Pair &row = found->pairs[i];
        if (!row.english || !row.translated || !*row.translated)
            continue;
        // Insert overwrites, so of two rows with the same English text the later one stays.
        pairs.insert(QString::fromUtf8(row.english), QString::fromUtf8(row.translated));
    }

    // Parented to the application object, so it lives as long as the program.
    auto *translator = new PairTranslator(pairs, QCoreApplication::instance());
    QCoreApplication::installTranslator(translator);
    g_map = translator->pairs();
    buildBack();
    setLayoutDirection(found->rtl);
}

QString Translations::toEnglish(const QString &text)
{
    if (g_map.isEmpty())
        return text;
    // The map is keyed by English, so the reverse lookup has to compare the values one by one.
    for (auto it = g_map.cbegin(); it != g_map.cend(); ++it) {
        if (it.value() == text)
            return it.key();
    }
    for (const ReversePattern &back : std::as_const(g_back)) {
        // A null result means no match; an empty but non-null one would still be returned as the
        // answer.
        const QString english = back.toEnglish(text);
        if (!english.isNull())
            return english;
    }
    return text;
}
