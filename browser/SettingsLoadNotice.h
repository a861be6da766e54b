// The notice that "Setting.xml" held more custom settings than the program keeps.
#pragma once
#include <windows.h>

// Tells the user once, in a message box over owner, that the program's
// custom settings store left presets of its file out when it loaded it (more
// than 500 were there) and that the complete file is kept beside the new one
// as "Setting.xml.bak" when the settings are next saved. Shows nothing when
// the load left nothing out or the user was told already. The main window
// calls it once it is up.
void ShowSettingsLoadNotice(HWND owner);
