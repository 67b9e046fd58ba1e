// The texts a user sees, as each release words them: what every test
// expects. The host tests take the release they are built for, the
// deliverables' hosts (built for i386 and with MinGW) the release of their
// deliverable, and the Octave scripts a file written from this table at
// build time. Plain C++17 and nothing else, so that all of them can include
// it.
#pragma once

#include <array>
#include <cstddef>

namespace expected {

// The help screen as the console shows it, one text per console call.
using help_screen = std::array<const char*, 21>;
// The two lines in which the releases' screens differ.
constexpr std::size_t help_release_line = 0;
constexpr std::size_t help_cases_line = 17;

struct user_texts {
  const char* release;  // "V05-05" or "V05-04"
  help_screen help;

  // Raised: the call ends.
  const char* too_many_outputs;
  const char* opening_file;
  const char* bad_option;
  const char* reading_qvr_file;
  const char* reading_data;
  const char* vms_format_1;
  const char* vms_format_minus_2;
  const char* vms_format_bitmap;
  const char* case_zero;
  const char* name_not_text;
  const char* case_too_large;
  const char* file_changed;

  // Printed on the console: the call goes on.
  const char* short_read_note;
  const char* many_channels;

  // Printed on standard output by the header reader.
  const char* bad_version;
  const char* cut_short;
  const char* negative_count;
  const char* bad_vms_channel_count;
};

// Where a text reaches the user.
enum class shown { raised, console, standard_output };

// Every text of a release by the name of its field, for a program that
// writes the table out for another language.
template <typename Visit>
void for_each_text(const user_texts& t, Visit&& visit) {
  visit("too_many_outputs", t.too_many_outputs, shown::raised);
  visit("opening_file", t.opening_file, shown::raised);
  visit("bad_option", t.bad_option, shown::raised);
  visit("reading_qvr_file", t.reading_qvr_file, shown::raised);
  visit("reading_data", t.reading_data, shown::raised);
  visit("vms_format_1", t.vms_format_1, shown::raised);
  visit("vms_format_minus_2", t.vms_format_minus_2, shown::raised);
  visit("vms_format_bitmap", t.vms_format_bitmap, shown::raised);
  visit("case_zero", t.case_zero, shown::raised);
  visit("name_not_text", t.name_not_text, shown::raised);
  visit("case_too_large", t.case_too_large, shown::raised);
  visit("file_changed", t.file_changed, shown::raised);
  visit("short_read_note", t.short_read_note, shown::console);
  visit("many_channels", t.many_channels, shown::console);
  visit("bad_version", t.bad_version, shown::standard_output);
  visit("cut_short", t.cut_short, shown::standard_output);
  visit("negative_count", t.negative_count, shown::standard_output);
  visit("bad_vms_channel_count", t.bad_vms_channel_count, shown::standard_output);
}

// The screens differ between the releases only in the release label and the
// wording of the index-mode output line.
constexpr help_screen help_of(const char* release_line, const char* cases_line) {
  return {
      release_line,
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

inline constexpr user_texts v05_05_texts{
    "V05-05",
    help_of("\nquivload V05-05 ZXQ\n", "\n\t x - number of cases in the file \n"),

    "quivload ERROR: Too many output channels specified.",
    "quivload ERROR: Opening QVR file.",
    "quivload ERROR: Bad option value.",
    "quivload ERROR: Error reading qvr file.",
    "quivload ERROR: Reading data.",
    "quivload ERROR: Format 1 not supported for VMS QVR files.",
    "quivload ERROR: Format -2 not supported for VMS QVR files.",
    "quivload ERROR: Format BITMAP not supported for VMS QVR files.",
    "quivload ERROR: Case numbers start at 1.",
    "quivload ERROR: File name must be text.",
    "quivload ERROR: Case too large to load.",
    "quivload ERROR: QVR file changed while reading.",

    "quivload ERROR: Reading input file.\n",
    "quivload WARNING: QVR file has many channels.\n"
    "                  Treating as an enesemble.\n",

    "Warning: Bad QVR version number\n",
    "Warning: QVR header cut short\n",
    "Warning: Negative count in QVR header\n",
    "Warning: Bad channel count in VMS QVR header\n",
};

// The refusals added since V05-04 (case 0, a name that is not text, a case
// too large, a file that changed) read as in V05-05.
inline constexpr user_texts v05_04_texts{
    "V05-04",
    help_of("\nquivload V05-04 ZXQ\n", "\n\t x - number of cases inthe file \n"),

    "Too many output channels specified\n",
    "Error opening QVR file",
    "quivload: bad option value",
    "Error reading qvr file \n",
    "Error reading data\n",
    "Format 1 not supported for VMS QVR files\n",
    "Format -2 not supported for VMS QVR files\n",
    "Format BITMAP not supported for VMS QVR files\n",
    "quivload ERROR: Case numbers start at 1.",
    "quivload ERROR: File name must be text.",
    "quivload ERROR: Case too large to load.",
    "quivload ERROR: QVR file changed while reading.",

    "Error reading input file\n",
    "quivload: QVR file has many channels. Treating as an enesemble\n",

    "Bad QVR version number\n",
    "QVR header cut short\n",
    "Negative count in QVR header\n",
    "Bad channel count in VMS QVR header\n",
};

}  // namespace expected
