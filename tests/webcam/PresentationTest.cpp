#include "webcam/Presentation.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

struct Row {
    const char* what;
    WebcamState state;
    bool shown;
    unsigned trayIconId;
    const char* tooltip;
    unsigned skinId;
    const char* spoken;
};

TEST(Presentation, FollowsTheRuleForEveryState)
{
    const Row rows[] = {
        // IDI_WEBCAM_ON 131, IDB_SKIN_ON 130; IDI_WEBCAM_OFF 133, IDB_SKIN_OFF 129:
        // written as numbers so that a swapped resource name shows up here.
        {"on", {true, true}, true, 131, "WEBCAM ON", 130, "Camera on"},
        {"off", {true, false}, true, 133, "WEBCAM OFF", 129, "Camera off"},
        {"not read", {false, false}, false, 0, nullptr, 0, nullptr},
        // A failed query never reads as on, whatever cameraOn says.
        {"not read, cameraOn set", {false, true}, false, 0, nullptr, 0, nullptr},
    };
    for (const Row& r : rows) {
        const Presentation p = PresentationFor(r.state);
        EXPECT_EQ(p.shown, r.shown) << r.what;
        EXPECT_EQ(p.trayIconId, r.trayIconId) << r.what;
        EXPECT_EQ(p.skinId, r.skinId) << r.what;
        for (const auto& [field, wanted] : {std::pair{p.tooltip, r.tooltip}, std::pair{p.spoken, r.spoken}}) {
            if (wanted) {
                ASSERT_NE(field, nullptr) << r.what;
                EXPECT_EQ(std::string(field), wanted) << r.what;
            } else {
                EXPECT_EQ(field, nullptr) << r.what;
            }
        }
    }
}

}  // namespace
