// What the header reader prints on standard output when it rejects a header.
#pragma once

#include "qvr_release.h"

// Keeps the header rejection texts in one table per release and binds header_texts to one of them
// at compile time. Both tables fill the struct by position, so their entries must follow the order
// of the fields.
struct header_message_texts {
  const char* bad_version;
  const char* cut_short;
  const char* negative_count;
  const char* bad_vms_channel_count;
  // This text and the two after it are formats that take one string; the four before take no
  // argument.
  const char* domain_name_too_long;
  const char* comment_too_long;
  const char* channel_name_too_long;
};

constexpr header_message_texts header_texts_v05_05{
    "Warning: Bad QVR version number\n",
    "Warning: QVR header cut short\n",
    "Warning: Negative count in QVR header\n",
    "Warning: Bad channel count in VMS QVR header\n",
    "Domain name too long: %s\n",
    "Comment too long: %s\n",
    "Channel name too long: %s\n",
};

constexpr header_message_texts header_texts_v05_04{
    "Bad QVR version number\n",
    "QVR header cut short\n",
    "Negative count in QVR header\n",
    "Bad channel count in VMS QVR header\n",
    "Domain name too long: %s\n",
    "Comment too long: %s\n",
    "Channel name too long: %s\n",
};

inline constexpr const header_message_texts& header_texts =
    build_release == qvr_release::v05_04 ? header_texts_v05_04 : header_texts_v05_05;
