/*
 * Answers Qt's translation requests from a hash of English texts, fixed at construction.
 */
#include "i18n/PairTranslator.h"

PairTranslator::PairTranslator(const QHash<QString, QString> &pairs, QObject *parent)
    : QTranslator(parent)
    , m_pairs(pairs)
{
}

PairTranslator::~PairTranslator() = default;

QString PairTranslator::translate(const char *context, const char *sourceText, const char *disambiguation,
                                  int n) const
{
    // A plural row comes back with its %n still in it; QCoreApplication::translate puts the number
    // in afterwards.
    Q_UNUSED(context)
    Q_UNUSED(disambiguation)
    Q_UNUSED(n)
    if (!sourceText)
        return QString();
    return m_pairs.value(QString::fromUtf8(sourceText));
}

bool PairTranslator::isEmpty() const
{
    return m_pairs.isEmpty();
}

const QHash<QString, QString> &PairTranslator::pairs() const
{
    return m_pairs;
}
