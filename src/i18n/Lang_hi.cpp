/*
 * Hindi holds just the null end row, giving count 0.
 */
#include "i18n/Translations.h"

#include <iterator>

const Translations::Pair Translations::kPairs_hi[] = {
    {nullptr, nullptr},
};

const qint32 Translations::kCount_hi = qint32(std::size(kPairs_hi)) - 1;
