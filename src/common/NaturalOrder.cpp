#include "common/NaturalOrder.h"

#include <algorithm>

namespace {
// Digit runs are compared by value, every other run by its case-folded text; ties are broken
// by the length of leading zeros, then by the exact text, so that only equal strings compare equal.
bool isDigit(QChar c)
{
    return c.isDigit();
}

int digitValue(QChar c)
{
    return c.digitValue();
}

int compareNumbers(const QString &a, qsizetype &i, const QString &b, qsizetype &j, int &zeroTie)
{
    qsizetype ai = i, bj = j;
    while (ai < a.size() && isDigit(a.at(ai)) && digitValue(a.at(ai)) == 0)
        ++ai;
    while (bj < b.size() && isDigit(b.at(bj)) && digitValue(b.at(bj)) == 0)
        ++bj;
    const qsizetype az = ai - i, bz = bj - j;
    qsizetype ae = ai, be = bj;
    while (ae < a.size() && isDigit(a.at(ae)))
        ++ae;
    while (be < b.size() && isDigit(b.at(be)))
        ++be;
    const qsizetype alen = ae - ai, blen = be - bj;
    int result = 0;
    if (alen != blen) {
        result = alen < blen ? -1 : 1;
    } else {
        for (qsizetype k = 0; k < alen; ++k) {
            const int da = digitValue(a.at(ai + k)), db = digitValue(b.at(bj + k));
            if (da != db) {
                result = da < db ? -1 : 1;
                break;
            }
        }
    }
    if (result == 0 && zeroTie == 0 && az != bz)
        zeroTie = az < bz ? -1 : 1;
    i = ae;
    j = be;
    return result;
}
} // namespace

int NaturalOrder::compare(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    int zeroTie = 0;
    while (i < a.size() && j < b.size()) {
        const QChar ca = a.at(i), cb = b.at(j);
        const bool da = isDigit(ca), db = isDigit(cb);
        if (da && db) {
            const int r = compareNumbers(a, i, b, j, zeroTie);
            if (r != 0)
                return r;
            continue;
        }
        if (da != db)
            return da ? -1 : 1; // numbers sort before letters, as in most file managers
        const QChar fa = ca.toCaseFolded(), fb = cb.toCaseFolded();
        if (fa != fb)
            return fa.unicode() < fb.unicode() ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    if (zeroTie != 0)
        return zeroTie;
    return QString::compare(a, b, Qt::CaseSensitive) < 0 ? -1 : (a == b ? 0 : 1);
}

void NaturalOrder::sort(QStringList &list)
{
    std::stable_sort(list.begin(), list.end(), &NaturalOrder::less);
}
