// The requests to stop (Ctrl-C, Ctrl-Break, the console window closing, the service
// control manager's stop and shutdown), turned into a flag that a polling loop reads.
#pragma once

namespace carry::host {

enum class StopSignal { None, CtrlC, CtrlBreak, ConsoleClosed, ServiceStop, Shutdown };

// Installs the handler; false when the system refuses it (the program then stops only
// by other means). After it, Ctrl-C and Ctrl-Break no longer end the process at once.
bool InstallStopHandler();
// Records a stop request that did not come through the console (the first one stands).
void RaiseStopSignal(StopSignal signal);
// The first stop request received so far, or None.
StopSignal PendingStopSignal();
// Tells a handler that waits on the console's closing that the program has finished its
// work; the system ends the process once that handler returns.
void StopCompleted();

}  // namespace carry::host
