#pragma once

#include <QtGlobal>

// Kind of an analysed workflow; WorkflowInfo::type holds it as a plain integer.
enum WorkflowType : qint32 {
    Undetermined = 0,
    TextToImage = 1,
    TextToVideo = 2,
    ImageToImage = 3,
    ImageToVideo = 4,
    ImageAndVideo = 5,
};
