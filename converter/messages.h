// Every text the converter raises or prints besides the help screen and the
// header listing, for both releases. V05-04 has texts of its own for the
// situations it already knew; the refusals added since (a name that is not
// text, case 0, a case too large for memory) read the same in both.
#pragma once

#include "qvr_release.h"

struct converter_message_texts {
  // Raised: they end the call.
  const char* too_many_outputs;
  const char* name_not_text;
  const char* opening_file;
  const char* bad_option;
  const char* case_zero;
  const char* error_reading_file;
  const char* reading_data;
  const char* case_too_large;
  const char* vms_format_1;
  const char* vms_format_minus_2;
  const char* vms_format_bitmap;
  // Printed on the console.
  const char* many_channels[2];  // one mexPrintf call per non-null entry
  const char* short_read;
};

constexpr converter_message_texts converter_texts_v05_05{
    "quivload ERROR: Too many output channels specified.",
    "quivload ERROR: File name must be text.",
    "quivload ERROR: Opening QVR file.",
    "quivload ERROR: Bad option value.",
    "quivload ERROR: Case numbers start at 1.",
    "quivload ERROR: Error reading qvr file.",
    "quivload ERROR: Reading data.",
    "quivload ERROR: Case too large to load.",
    "quivload ERROR: Format 1 not supported for VMS QVR files.",
    "quivload ERROR: Format -2 not supported for VMS QVR files.",
    "quivload ERROR: Format BITMAP not supported for VMS QVR files.",
    {"quivload WARNING: QVR file has many channels.\n",
     "                  Treating as an enesemble.\n"},
    "quivload ERROR: Reading input file.\n",
};

constexpr converter_message_texts converter_texts_v05_04{
    "Too many output channels specified\n",
    "quivload ERROR: File name must be text.",
    "Error opening QVR file",
    "quivload: bad option value",
    "quivload ERROR: Case numbers start at 1.",
    "Error reading qvr file \n",
    "Error reading data\n",
    "quivload ERROR: Case too large to load.",
    "Format 1 not supported for VMS QVR files\n",
    "Format -2 not supported for VMS QVR files\n",
    "Format BITMAP not supported for VMS QVR files\n",
    {"quivload: QVR file has many channels. Treating as an enesemble\n", nullptr},
    "Error reading input file\n",
};

inline constexpr const converter_message_texts& converter_texts =
    build_release == qvr_release::v05_04 ? converter_texts_v05_04 : converter_texts_v05_05;
