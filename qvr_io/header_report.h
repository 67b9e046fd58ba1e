// A rejected header's text as the reader's release words it, formatted with
// the field it names.
#pragma once

#include "qvr_details.h"
#include "release_texts.h"

// Prints the rejection on `print` (the front end's standard output, or a
// message being collected). Nothing for `read` and for the end of the headers.
template <typename Sink>
void report_header_status(const header_result& result, const qvr_details& details, qvr_release release, Sink&& print) {
  const release_texts& texts = texts_for(release);
  switch (result.status) {
    case header_status::read:
    case header_status::end_of_headers: break;
    case header_status::bad_version: print("%s", texts.bad_version); break;
    case header_status::cut_short: print("%s", texts.cut_short); break;
    case header_status::negative_count: print("%s", texts.negative_count); break;
    case header_status::bad_vms_channel_count: print("%s", texts.bad_vms_channel_count); break;
    case header_status::domain_name_too_long: print(texts.domain_name_too_long, details.domain_name); break;
    case header_status::comment_too_long: print(texts.comment_too_long, details.comment); break;
    case header_status::channel_name_too_long:
      print(texts.channel_name_too_long, details.chan_name[result.channel]);
      break;
  }
}
