// SIGINT, SIGTERM and SIGHUP end the program without leaving a temporary
// file behind: they are taken by a thread of their own, which removes the
// temporaries still being written and then ends the process by the same
// signal, so that the caller sees how it ended.
#pragma once

// Call first in main, before any other thread exists: every later thread
// inherits the signals blocked, and only the interrupt thread takes them.
void take_interrupts();
