// The texts a user sees, as each release words them: what the tests expect.
#pragma once

#include <string>

#include "build_release.h"

namespace expected {

inline std::string release_text(const char* v05_05, const char* v05_04) {
  return build_release == qvr_release::v05_05 ? v05_05 : v05_04;
}

// Raised.
inline const std::string too_many_outputs =
    release_text("quivload ERROR: Too many output channels specified.", "Too many output channels specified\n");
inline const std::string opening_file = release_text("quivload ERROR: Opening QVR file.", "Error opening QVR file");
inline const std::string bad_option = release_text("quivload ERROR: Bad option value.", "quivload: bad option value");
inline const std::string reading_qvr_file =
    release_text("quivload ERROR: Error reading qvr file.", "Error reading qvr file \n");
inline const std::string reading_data = release_text("quivload ERROR: Reading data.", "Error reading data\n");
inline const std::string vms_format_1 = release_text("quivload ERROR: Format 1 not supported for VMS QVR files.",
                                                     "Format 1 not supported for VMS QVR files\n");
inline const std::string vms_format_minus_2 = release_text(
    "quivload ERROR: Format -2 not supported for VMS QVR files.", "Format -2 not supported for VMS QVR files\n");
inline const std::string vms_format_bitmap =
    release_text("quivload ERROR: Format BITMAP not supported for VMS QVR files.",
                 "Format BITMAP not supported for VMS QVR files\n");
// Refusals added since V05-04: the same in both releases.
inline const std::string case_zero = "quivload ERROR: Case numbers start at 1.";
inline const std::string name_not_text = "quivload ERROR: File name must be text.";
inline const std::string case_too_large = "quivload ERROR: Case too large to load.";

// Printed on the console.
inline const std::string short_read_note =
    release_text("quivload ERROR: Reading input file.\n", "Error reading input file\n");
inline const std::string many_channels = release_text(
    "quivload WARNING: QVR file has many channels.\n"
    "                  Treating as an enesemble.\n",
    "quivload: QVR file has many channels. Treating as an enesemble\n");

// Printed on standard output by the header reader.
inline const std::string bad_version = release_text("Warning: Bad QVR version number\n", "Bad QVR version number\n");
inline const std::string cut_short = release_text("Warning: QVR header cut short\n", "QVR header cut short\n");
inline const std::string negative_count =
    release_text("Warning: Negative count in QVR header\n", "Negative count in QVR header\n");
inline const std::string bad_vms_channel_count =
    release_text("Warning: Bad channel count in VMS QVR header\n", "Bad channel count in VMS QVR header\n");

}  // namespace expected
