// SIGINT, SIGTERM and SIGHUP end the program without leaving a temporary
// file behind: they are taken by a thread of their own, which removes the
// temporaries still being written, says on a terminal what was written,
// and then ends the process by the same signal, so that the caller sees
// how it ended.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "temporary_files.h"

// Call first in main, before any other thread exists: every later thread
// inherits the signals blocked, and only the interrupt thread takes them.
void take_interrupts();

// Where an interrupt says what was written: standard error where it is a
// terminal. Null (the default): nowhere.
void report_interrupts_to(std::FILE* terminal);

// The characters of the progress line on that terminal now (0: none), which
// the report clears first. The console notes a line's width before it
// prints it, so that a report never clears less than is shown.
void note_progress_width(std::size_t chars);

// "interrupted: 3 outputs written, the last r-3.mat; r-4.mat and any after
// it not written", without the program's name.
std::string interrupt_report(const temporary_files::state& found);
