/*
 * Defines the destructor; the base class's own removes remaining icons.
 */
#include "tray/AppTrayIcon.h"

CAppTrayIcon::~CAppTrayIcon() = default;
