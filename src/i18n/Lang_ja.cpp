/*
 * One Japanese row, whose translation puts %2 before %1; the count is 1.
 */
#include "i18n/Translations.h"

#include <iterator>

const Translations::Pair Translations::kPairs_ja[] = {
    {"%1 stopped answering during the run of \"%2\".", "「%2」の実行中に %1 が応答しなくなりました。"},
    {nullptr, nullptr},
};

const qint32 Translations::kCount_ja = qint32(std::size(kPairs_ja)) - 1;
