// A QVR stream read from standard input is converted as a file is, read at
// the offsets its index gives: it is first copied whole into a file without
// a name, so that nothing of it is left behind however the run ends.
#pragma once

#include <cstdio>
#include <string>

// The copy of everything `from` gives, in `folder`: its descriptor, or -1
// with the reason in `error`. The file has no name where the file system
// allows, and loses its name at once where it does not.
int spool_stream(std::FILE* from, const std::string& folder, std::string& error);

// Where a copy goes when the output gives no folder (-o -): $TMPDIR, or /tmp.
std::string spool_folder_without_output();
