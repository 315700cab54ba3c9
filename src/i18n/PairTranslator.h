#pragma once

#include <QHash>
#include <QString>
#include <QTranslator>

// Translates by the English source text alone: context, disambiguation and count play no part,
// so one English text has one translation everywhere.
class PairTranslator : public QTranslator
{
    Q_OBJECT
public:
    PairTranslator(const QHash<QString, QString> &pairs, QObject *parent);
    ~PairTranslator() override;

    // A null text when there is no row; the framework then shows the source text.
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override;

    const QHash<QString, QString> &pairs() const;

private:
    QHash<QString, QString> m_pairs;
};
