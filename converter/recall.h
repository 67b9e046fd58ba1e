// Reading the wanted case of a recall into output 1.
#pragma once

#include "case_cursor.h"
#include "mex.h"
#include "qvr_file.h"

// The cursor stands on the wanted case (the file on its data block). Makes
// output 1 with the file closed, reads the block into it, and closes the
// file; a case that cannot be read ends the call in an error.
mxArray* recall_case(qvr_case_cursor& cursor, qvr_file& file);
