// Ending the program on SIGTERM, SIGHUP and SIGINT (a logout, a closed
// terminal, Ctrl+C) the way "Exit" ends it: the event loop ends and every
// object is destroyed in order, so the private folder goes too. Work under
// way is cancelled first. A second such signal ends the program at once.
#pragma once

class QObject;

// Catches the three signals from now on; `parent` owns the watch on them.
void EndOnTerminationSignals(QObject* parent);

// True once one of them came; safe to ask from any thread.
bool TerminationAsked();
