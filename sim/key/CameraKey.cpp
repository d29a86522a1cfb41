// The simulated notebook's camera key: the firmware flips the camera, then
// the key goes down and up as hardware input, as on the real machine.
//   camera_key on|off|toggle
#include "sim/rig/Desktop.h"
#include "sim/rig/TavrinRig.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    std::string state = argc > 1 ? argv[1] : "toggle";
    if (state == "toggle") {
        std::string now = rig::ReadFileText(std::string(rig::kSimDir) + "camera.txt");
        state = now.compare(0, 2, "on") == 0 ? "off" : "on";
    }
    if (state != "on" && state != "off") {
        std::fprintf(stderr, "usage: camera_key on|off|toggle\n");
        return 2;
    }
    if (!rig::PressCameraKey(state.c_str())) {
        std::fprintf(stderr, "camera_key: the camera state could not be written\n");
        return 1;
    }
    std::printf("camera key pressed: camera %s\n", state.c_str());
    return 0;
}
