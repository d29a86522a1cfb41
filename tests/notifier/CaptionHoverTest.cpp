#include "notifier/CaptionHover.h"

#include <gtest/gtest.h>

namespace {

// Each notification in turn, with whether it asks for a repaint and the look
// the caption has afterwards.
TEST(CaptionHoverTest, OnlyAChangeOfTheFlagRepaints)
{
    struct Step {
        bool hover;  // WM_MOUSEHOVER, else WM_MOUSELEAVE
        bool repaint;
        CaptionLook look;
    };
    const Step steps[] = {
        {false, false, CaptionLook::Normal},                                     // leave while away: nothing
        {true, true, CaptionLook::Hover},    {true, false, CaptionLook::Hover},  // second hover in a row
        {false, true, CaptionLook::Normal},  {false, false, CaptionLook::Normal}, {true, true, CaptionLook::Hover},
    };
    std::int32_t mouseOver = 0;
    EXPECT_EQ(CaptionLookFor(mouseOver), CaptionLook::Normal);
    int index = 0;
    for (const Step& step : steps) {
        const bool repaint = step.hover ? HoverBegins(mouseOver) : HoverEnds(mouseOver);
        EXPECT_EQ(repaint, step.repaint) << "step " << index;
        EXPECT_EQ(mouseOver, step.look == CaptionLook::Hover ? 1 : 0) << "step " << index;
        EXPECT_EQ(CaptionLookFor(mouseOver), step.look) << "step " << index;
        ++index;
    }
}

}  // namespace
