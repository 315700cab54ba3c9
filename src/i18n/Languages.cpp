/*
 * Lists the languages with their codes, own names and text tables, then fills in the row counts
 * during static initialization. English has no table, since its texts are the source.
 */
#include "i18n/Translations.h"

Translations::Language Translations::kLanguages[Translations::kLanguageCount] = {
    {"en", "English", nullptr, 0, false},
    {"ar", "العربية", kPairs_ar, 0, true},
    {"de", "Deutsch", kPairs_de, 0, false},
    {"es", "Español", kPairs_es, 0, false},
    {"fr", "Français", kPairs_fr, 0, false},
    {"tr", "Türkçe", kPairs_tr, 0, false},
    {"pt", "Português", kPairs_pt, 0, false},
    {"ru", "Русский", kPairs_ru, 0, false},
    {"it", "Italiano", kPairs_it, 0, false},
    {"zh", "中文（简体）", kPairs_zh, 0, false},
    {"ja", "日本語", kPairs_ja, 0, false},
    {"ko", "한국어", kPairs_ko, 0, false},
    {"hi", "हिन्दी", kPairs_hi, 0, false},
    {"id", "Bahasa Indonesia", kPairs_id, 0, false},
    {"nl", "Nederlands", kPairs_nl, 0, false},
    {"pl", "Polski", kPairs_pl, 0, false},
};

namespace {
// The row counts are defined beside their tables in other units, where the compiler cannot see them
// from here; they are copied in before main() runs.
struct CountsFiller
{
    CountsFiller()
    {
        // Matched to kLanguages by position alone, so both lists must keep the same order: index 2
        // is "de" in each and receives 6. A language inserted in one list only would shift the
        // counts after it.
        const qint32 counts[Translations::kLanguageCount] = {
            0, Translations::kCount_ar, Translations::kCount_de, Translations::kCount_es,
            Translations::kCount_fr, Translations::kCount_tr, Translations::kCount_pt,
            Translations::kCount_ru, Translations::kCount_it, Translations::kCount_zh,
            Translations::kCount_ja, Translations::kCount_ko, Translations::kCount_hi,
            Translations::kCount_id, Translations::kCount_nl, Translations::kCount_pl
        };
        for (int i = 0; i < Translations::kLanguageCount; ++i)
            Translations::kLanguages[i].count = counts[i];
    }
};

// Static initializers in other units may run before this one and would still read 0.
const CountsFiller g_countsFiller;
} // namespace
