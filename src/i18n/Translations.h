#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// The interface languages. Every user-visible text is written in English and translated by that
// English text alone, from tables compiled into the program; a language is chosen once at start-up.
class Translations
{
public:
    // One row of a language table; both texts UTF-8.
    struct Pair
    {
        const char *english;
        const char *translated;
    };

    struct Language
    {
        const char *code;       // two ASCII letters
        const char *nativeName; // UTF-8
        const Pair *pairs;      // null for English
        qint32 count;
        bool rtl;
    };

    static constexpr int kLanguageCount = 16;
    // Table order is also the order of the settings dialog's list. The counts are 0 here and are
    // filled from the per-language row counts when the program starts.
    static Language kLanguages[kLanguageCount];

    // The sixteen languages in table order; built on the first call, the same list afterwards.
    static const QList<Language> &languages();

    // Installs the language with exactly this code; an unknown code gives English. Only the first
    // call of a process counts: the chosen language holds until the program ends.
    static void install(const QString &code);

    // The English source of a text shown in the installed language, placeholders filled with the
    // displayed values; the text itself when it is not recognised or while English is in use.
    static QString toEnglish(const QString &text);

    // One table per language, in Lang_<code>.cpp. A table ends with a null row that count leaves
    // out, since an array cannot be empty while a language still has no rows.
    static const Pair kPairs_ar[];
    static const Pair kPairs_de[];
    static const Pair kPairs_es[];
    static const Pair kPairs_fr[];
    static const Pair kPairs_tr[];
    static const Pair kPairs_pt[];
    static const Pair kPairs_ru[];
    static const Pair kPairs_it[];
    static const Pair kPairs_zh[];
    static const Pair kPairs_ja[];
    static const Pair kPairs_ko[];
    static const Pair kPairs_hi[];
    static const Pair kPairs_id[];
    static const Pair kPairs_nl[];
    static const Pair kPairs_pl[];
    static const qint32 kCount_ar;
    static const qint32 kCount_de;
    static const qint32 kCount_es;
    static const qint32 kCount_fr;
    static const qint32 kCount_tr;
    static const qint32 kCount_pt;
    static const qint32 kCount_ru;
    static const qint32 kCount_it;
    static const qint32 kCount_zh;
    static const qint32 kCount_ja;
    static const qint32 kCount_ko;
    static const qint32 kCount_hi;
    static const qint32 kCount_id;
    static const qint32 kCount_nl;
    static const qint32 kCount_pl;

private:
    Translations() = delete;
};
