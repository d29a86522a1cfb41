#pragma once
// Resource numbers, shared by the program and its resource script.

#define IDD_MAIN 102
#define IDI_APP 128
#define IDB_SKIN_OFF 129
#define IDB_SKIN_ON 130
#define IDI_WEBCAM_ON 131
#define IDI_WEBCAM_OFF 133
