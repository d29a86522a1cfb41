#pragma once
#include "webcam/WebcamState.h"

// The program's only contact with the firmware: one read of the camera state
// through the machine's ACPI bridge library. Keeps nothing between queries;
// each one loads the library, calls it once and releases it.
class AcpiBridge {
public:
    static WebcamState QueryWebcamState();
};
