// Reading the wanted case of a recall into output 1.
#pragma once

#include "mex.h"
#include "qvr_details.h"
#include "qvr_file.h"

// The file stands on the case's data block, the record holds its header.
// Makes output 1 with the file closed, reads the block into it, and closes
// the file; a case that cannot be read ends the call in an error.
mxArray* recall_case(const qvr_details& record, qvr_file& file);
