/*
 * Keeps a 0/1 hover flag held by the caller: repeated messages return false, and any nonzero value
 * looks hovered.
 */
#include "notifier/CaptionHover.h"

bool HoverBegins(std::int32_t& mouseOver)
{
    if (mouseOver != 0) return false;
    mouseOver = 1;
    return true;
}

bool HoverEnds(std::int32_t& mouseOver)
{
    if (mouseOver != 1) return false;
    mouseOver = 0;
    return true;
}

CaptionLook CaptionLookFor(std::int32_t mouseOver)
{
    return mouseOver ? CaptionLook::Hover : CaptionLook::Normal;
}
