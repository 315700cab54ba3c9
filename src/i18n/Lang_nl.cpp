/*
 * Dutch holds just the null end row, giving count 0.
 */
#include "i18n/Translations.h"

#include <iterator>

const Translations::Pair Translations::kPairs_nl[] = {
    {nullptr, nullptr},
};

const qint32 Translations::kCount_nl = qint32(std::size(kPairs_nl)) - 1;
