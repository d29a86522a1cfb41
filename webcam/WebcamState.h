#pragma once

// The result of one camera-state query. cameraOn is false whenever the query
// could not be made, so a failed query never reads as "on".
struct WebcamState {
    bool succeeded = false;  // the bridge library was loaded and its export called
    bool cameraOn = false;
};
