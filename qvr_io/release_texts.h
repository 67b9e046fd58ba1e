// Every text a reader of QVR files shows, one table per release: the help
// screen, what the MEX module raises and prints, what the header reader
// reports, and the index listing's formats. V05-04 has texts of its own for
// the situations it already knew; the refusals added since (a name that is
// not text, case 0, a case too large for memory, a file that changed while
// it was read) read the same in both.
#pragma once

#include <array>

#include "qvr_release.h"

struct release_texts {
  const char* label;                 // as the help screen's first line shows it
  std::array<const char*, 21> help;  // one console call each, none holds a conversion

  // Raised by the MEX module: they end the call.
  const char* too_many_outputs;
  const char* name_not_text;
  const char* opening_file;
  const char* bad_option;
  const char* case_zero;
  const char* error_reading_file;
  const char* reading_data;
  const char* case_too_large;
  const char* file_changed;
  const char* vms_format_1;
  const char* vms_format_minus_2;
  const char* vms_format_bitmap;

  // Printed on the console; the call goes on.
  std::array<const char*, 2> many_channels;  // one call per entry that is not null
  const char* short_read;

  // The header reader's rejections, printed on standard output. The three
  // "too long" texts take the field as the record held it before.
  const char* bad_version;
  const char* cut_short;
  const char* negative_count;
  const char* bad_vms_channel_count;
  const char* domain_name_too_long;
  const char* comment_too_long;
  const char* channel_name_too_long;

  // The index listing. A null entry is a text this release does not have.
  const char* verbose_nrlzns;        // " Nrlzns: %d;" of a version-3 case
  const char* brief_heading;         // cases of version 2 or less (every case in V05-04)
  const char* brief_heading_nrlzns;  // version 3
  const char* brief_line;            // case, nchan, length, comment; V05-04: case, nchan, length
  const char* brief_line_nrlzns;     // case, nrlzns, nchan, length, comment
  const char* brief_line_comment;    // V05-04 prints the comment in a call of its own
};

namespace release_text_detail {

constexpr std::array<const char*, 21> help_screen(const char* first_line, const char* cases_line) {
  return {
      first_line,
      "\n convert QUIVAR files to MATLAB format\n",
      "\n  Usage:  [ x c i dn cn ds]= quivload(file, case/option)",
      "\n\n outputs are: \n",
      "\t x - data\n",
      "\t c - comment\n",
      "\t i - increment\n",
      "\t dn - domain name\n",
      "\t cn - channel name\n",
      "\t ds - domain start\n",
      "\n inputs are: \n",
      "\t file - names of quivar file\n",
      "\t case - case to recall\n",
      "\t option - display option\n",
      "\n Calling quivload with no parameters gives a help message\n",
      "\n\n If quivload is called without specifying a case number,\n",
      " an index is displayed on the screen and the outputs are: \n",
      cases_line,
      "\t c - concatenated comments from all cases \n",
      "\t If option  = v a verbose index is displayed\n",
      "\t If option  = q the index is not displayed\n",
  };
}

}  // namespace release_text_detail

constexpr release_texts texts_v05_05{
    "V05-05",
    release_text_detail::help_screen("\nquivload V05-05 ZXQ\n", "\n\t x - number of cases in the file \n"),

    "quivload ERROR: Too many output channels specified.",
    "quivload ERROR: File name must be text.",
    "quivload ERROR: Opening QVR file.",
    "quivload ERROR: Bad option value.",
    "quivload ERROR: Case numbers start at 1.",
    "quivload ERROR: Error reading qvr file.",
    "quivload ERROR: Reading data.",
    "quivload ERROR: Case too large to load.",
    "quivload ERROR: QVR file changed while reading.",
    "quivload ERROR: Format 1 not supported for VMS QVR files.",
    "quivload ERROR: Format -2 not supported for VMS QVR files.",
    "quivload ERROR: Format BITMAP not supported for VMS QVR files.",

    {"quivload WARNING: QVR file has many channels.\n", "                  Treating as an enesemble.\n"},
    "quivload ERROR: Reading input file.\n",

    "Warning: Bad QVR version number\n",
    "Warning: QVR header cut short\n",
    "Warning: Negative count in QVR header\n",
    "Warning: Bad channel count in VMS QVR header\n",
    "Domain name too long: %s\n",
    "Comment too long: %s\n",
    "Channel name too long: %s\n",

    " Nrlzns: %d;",
    "Case\tNChan\tLength\tComment \n",
    "Case\tNRlzns\tNChan\tLength\tComment \n",
    "%4d\t%5d\t%6d;\t%s\n",
    "%4d\t%6d\t%5d\t%6d;\t%s\n",
    nullptr,
};

constexpr release_texts texts_v05_04{
    "V05-04",
    release_text_detail::help_screen("\nquivload V05-04 ZXQ\n", "\n\t x - number of cases inthe file \n"),

    "Too many output channels specified\n",
    "quivload ERROR: File name must be text.",
    "Error opening QVR file",
    "quivload: bad option value",
    "quivload ERROR: Case numbers start at 1.",
    "Error reading qvr file \n",
    "Error reading data\n",
    "quivload ERROR: Case too large to load.",
    "quivload ERROR: QVR file changed while reading.",
    "Format 1 not supported for VMS QVR files\n",
    "Format -2 not supported for VMS QVR files\n",
    "Format BITMAP not supported for VMS QVR files\n",

    {"quivload: QVR file has many channels. Treating as an enesemble\n", nullptr},
    "Error reading input file\n",

    "Bad QVR version number\n",
    "QVR header cut short\n",
    "Negative count in QVR header\n",
    "Bad channel count in VMS QVR header\n",
    "Domain name too long: %s\n",
    "Comment too long: %s\n",
    "Channel name too long: %s\n",

    nullptr,
    "Case  NChan Length  Comment \n",
    nullptr,
    "%4d %4d %6d;",
    nullptr,
    " %s \n",
};

constexpr const release_texts& texts_for(qvr_release release) {
  return release == qvr_release::v05_04 ? texts_v05_04 : texts_v05_05;
}
