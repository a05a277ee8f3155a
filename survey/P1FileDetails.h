#pragma once

#include "survey/PxTimeStamp.h"

#include <string>

namespace Domain {

// What a scan of any survey file yields.
struct PxFileDetailsBase {
    int formatVersionIndex = 1; // P1/11: 0 for version 1.0, 1 for 1.1, 2 for any other
    std::string lineName;
    int lineSequenceNumber = 0;
    int firstPointNumber = 0;
    int lastPointNumber = 0;
};

// What a scan of a positioning file adds.
struct P1FileDetails : PxFileDetailsBase {
    PxTimeStamp firstTimeStamp;
    PxTimeStamp lastTimeStamp;
    int pointKind = -1; // SPS: 0 source, 1 receiver, 2 relation records
    double firstEasting = 0.0;
    double firstNorthing = 0.0;
    double lastEasting = 0.0;
    double lastNorthing = 0.0;
    bool firstPositionSet = false;
    bool lastPositionSet = false;
};

} // namespace Domain
