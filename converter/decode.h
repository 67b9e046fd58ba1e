// Turning a recalled case's sample buffer into output 1, and the channel-name
// text of output 5.
#pragma once

#include "mex.h"
#include "qvr_details.h"

// Whether the case's double array can be addressed on this host at all;
// checked before anything of the case is read.
bool output_fits_host(const qvr_details& details);

// Creates output 1 from the record and the buffer of its format, fills it,
// and releases the buffer.
mxArray* decode_qvr_case(const qvr_details& details);

// The stored channel names joined by '|'.
mxArray* channel_name_text(const qvr_details& details);
