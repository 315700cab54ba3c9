/*
 * Arabic has no rows yet, so its count is 0.
 */
#include "i18n/Translations.h"

#include <iterator>

const Translations::Pair Translations::kPairs_ar[] = {
    {nullptr, nullptr},
};

const qint32 Translations::kCount_ar = qint32(std::size(kPairs_ar)) - 1;
