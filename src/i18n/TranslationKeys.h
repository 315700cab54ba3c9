#pragma once

#include <QStringList>

// The English texts that every language table translates, one row per text, in code-point order.
class TranslationKeys
{
public:
    static const QStringList &all();
    static bool contains(const QString &english);

private:
    TranslationKeys() = delete;
};
