#pragma once
// The popup's hover flag: the pointer resting on the popup switches the
// caption to the hover font and colour. Each change of the flag needs one
// repaint; a notification that changes nothing needs none.

#include <cstdint>

enum class CaptionLook {
    Normal,  // m_normalFont, m_normalTextColor
    Hover,   // m_hoverFont (underlined), m_hoverTextColor
};

// WM_MOUSEHOVER. Returns true when the flag went from 0 to 1.
bool HoverBegins(std::int32_t& mouseOver);
// WM_MOUSELEAVE. Returns true when the flag went from 1 to 0.
bool HoverEnds(std::int32_t& mouseOver);
CaptionLook CaptionLookFor(std::int32_t mouseOver);
