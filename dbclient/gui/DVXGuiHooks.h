// Installs everything the database library takes from the GUI: the login dialog, and
// the message box and end of the main loop used when a connection is lost for good.
// The program calls it once at start-up, after creating its TApplication.
#pragma once

void InstallDVXGuiHooks();
