/*
 * Turns a header's outcome into at most one print call, worded for the release.
 */
#include "qvr_details.h"
#include "release_texts.h"

void report_header_status(const header_result& result, const qvr_details& details, qvr_release release,
                          text_sink print) {
  const release_texts& texts = texts_for(release);
  switch (result.status) {
    case header_status::read:
    case header_status::end_of_headers: break;
    // Fixed texts pass through "%s" as data, while the "too long" texts are themselves the format
    // for the field.
    case header_status::bad_version: print("%s", texts.bad_version); break;
    case header_status::cut_short: print("%s", texts.cut_short); break;
    case header_status::negative_count: print("%s", texts.negative_count); break;
    case header_status::bad_vms_channel_count: print("%s", texts.bad_vms_channel_count); break;
    case header_status::domain_name_too_long: print(texts.domain_name_too_long, details.domain_name); break;
    case header_status::comment_too_long: print(texts.comment_too_long, details.comment); break;
    case header_status::channel_name_too_long:
      // The index stays within the stored names: with nchan 100 the reader reads one name, so
      // channel can only be 0.
      print(texts.channel_name_too_long, details.chan_name[result.channel]);
      break;
  }
}
