#pragma once

#include <QString>
#include <QStringList>

// The one natural ("numeric") order of the project: "img2" before "img10", letter case
// ignored, the same in every process locale (the C locale included, where Qt's collator drops
// its numeric mode). It is a strict weak order, so it is safe for std::sort.
class NaturalOrder
{
public:
    // Negative, zero or positive like QString::compare.
    static int compare(const QString &a, const QString &b);
    static bool less(const QString &a, const QString &b) { return compare(a, b) < 0; }
    static void sort(QStringList &list);

private:
    NaturalOrder() = delete;
};
