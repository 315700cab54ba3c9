#pragma once

#include <QStringList>

#include <initializer_list>

// A list of UTF-8 literals for test tables (the build forbids the implicit conversion).
inline QStringList texts(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *t : list)
        out << QString::fromUtf8(t);
    return out;
}
