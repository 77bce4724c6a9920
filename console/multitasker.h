// Idle time for a multitasking host: found once at start-up, given back on
// every pass of the door's wait loop.
#ifndef QUORBIT_CONSOLE_MULTITASKER_H
#define QUORBIT_CONSOLE_MULTITASKER_H

// Host numbers as detect_multitasker returns them.
enum {
  MULTITASKER_NONE = 0,
  MULTITASKER_DESQVIEW = 1,
  MULTITASKER_WINDOWS = 2,   // enhanced mode
  MULTITASKER_OS2_20 = 3,    // DOS version 20.00-20.09
  MULTITASKER_OS2_21 = 4,    // DOS version 20.10 and above
};

// Runs the probes (DESQview, Windows, OS/2, in that order; the first that
// answers decides), keeps the host and returns it.
int detect_multitasker();
// Gives the rest of the time slice to the detected host; nothing for none.
void timeslice();

#endif  // QUORBIT_CONSOLE_MULTITASKER_H
