// The module's texts as other front ends carry them inside a message of
// their own, which names the program, the file and the case itself.
#pragma once

#include <string>

// A text of the release's table on one line: the program's name before it
// ("quivload: ", "quivload "), its line feeds with the indentation after
// them (one blank each) and its trailing blanks and line feeds gone.
// "quivload ERROR: Reading data." becomes "ERROR: Reading data.".
std::string message_text_of(const char* text);

// The same text whole, as the module shows it, only without the line feeds
// and blanks it ends in: what a front end keeps beside its own message as
// the module's words ("quivload ERROR: Reading data.").
std::string module_text_of(const char* text);
