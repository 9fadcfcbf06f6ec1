// Installs everything the database library takes from the GUI: the login dialog, the
// message box and end of the main loop used when a connection is lost for good, and the
// application's title in the SQL monitor's messages.
// The program calls it once at start-up, after creating its TApplication.
#pragma once

void InstallDVXGuiHooks();
