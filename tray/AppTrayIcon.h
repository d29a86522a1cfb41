#pragma once
#include "tray/SysTrayIcon.h"

// The program's icon set: an indicator only, so no mouse action on the icon
// does anything.
class CAppTrayIcon : public CSysTrayIcon {
public:
    ~CAppTrayIcon() override;
};
