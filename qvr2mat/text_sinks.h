// The core prints its texts through printf-like functions (text_sink). These
// send them to a stream of the program's choosing, or keep them for a message.
#pragma once

#include <cstdio>
#include <string>

#include "qvr_details.h"

// Prints on `stream` until the next call.
text_sink stream_sink(std::FILE* stream);

// Collects into a text, taken (and emptied) by take_captured_text.
text_sink capture_sink();
std::string take_captured_text();
