#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// A translated text with placeholders, turned into a pattern that recognises the text once its
// placeholders are filled and gives back the English text with the same values.
struct ReversePattern
{
    QRegularExpression re;
    QString english;
    // Capture names ("v1" for "%1", "vn" for "%n") in order of their first appearance.
    QStringList names;

    // The pattern is invalid when the translated text cannot be compiled (broken UTF-16).
    static ReversePattern build(const QString &translated, const QString &english);
    bool isValid() const;
    // The English text with the values captured from text; a null text when text does not match.
    QString toEnglish(const QString &text) const;

    // Longest pattern text first: the longer pattern is the more specific one, so it gets the first chance.
    static void sortLongestFirst(QList<ReversePattern> &patterns);

    // "%n" or "%1" to "%9"; any other "%" is plain text.
    static const QRegularExpression &token();
    // The placeholders of a text from left to right, repeats included.
    static QStringList placeholders(const QString &text);
};
