// The console-event handler of the Windows failure handlers, for the fault probe, which hands it
// the events that no other program can send under test (the console's close, logoff, shutdown).
#pragma once

namespace pilework {

// What Windows calls on a thread of its own for a console event (CTRL_C_EVENT and the others):
// raises the event's failure and does not return; returns 0 for an event that it leaves alone.
int __stdcall handleConsoleEvent(unsigned long event);

}  // namespace pilework
