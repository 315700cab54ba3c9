#pragma once

#include <QString>

// Every test process runs in its own world: settings, data and cache folders in a fresh
// temporary folder (set before the first QSettings), no system proxy, a fixed UTF-8 English
// locale. Call setUp() first thing in main(); the QV_TEST_*MAIN macros do.
class TestEnvironment
{
public:
    static void setUp();
    // The temporary home of this process; removed when the process ends.
    static QString root();

private:
    TestEnvironment() = delete;
};
