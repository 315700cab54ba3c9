/*
 * German texts keyed by their English source, ending in a null row that the count of 6 leaves out;
 * "Image" and "image" are separate keys.
 */
#include "i18n/Translations.h"

#include <iterator>

const Translations::Pair Translations::kPairs_de[] = {
    {"Image", "Bild"},
    {"OK", "OK"},
    {"Paused: the disk is full. Free some space, then press Continue.",
     "Pausiert: Der Datenträger ist voll. Gib etwas Platz frei und klicke dann auf Fortsetzen."},
    {"Run started: %n scene(s).", "Durchlauf gestartet: %n Szene(n)."},
    {"Video", "Video"},
    {"image", "Bild"},
    {nullptr, nullptr},
};

const qint32 Translations::kCount_de = qint32(std::size(kPairs_de)) - 1;
