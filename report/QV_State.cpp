/*
 * Holds the one engine state and its guard; a guard that throws was never constructed, so no
 * destructor clears the running work's flag.
 */
#include "report/QV_State.h"

TqvEngineState Engine;

void ResetEngineState() {
    Engine = TqvEngineState{};
}

EReportBusy::EReportBusy()
    : Exception("A report is being built, printed or exported; wait until it has finished") {}

TqvWorkGuard::TqvWorkGuard() {
    if (Engine.WorkRunning) {
        throw EReportBusy();
    }
    Engine.WorkRunning = true;
}

TqvWorkGuard::~TqvWorkGuard() {
    Engine.WorkRunning = false;
}
