// A case header as an index lists it, and the help screen, on a sink (the
// MEX console, or a program's standard output), one call per text.
#pragma once

#include <cstdint>

#include "qvr_details.h"
#include "release_texts.h"

enum listing_style : std::int32_t {
  listing_verbose = 1,        // a block for the case, with channel lines
  listing_brief_heading = 2,  // the brief index's column heading, then the case's line
  listing_brief_line = 3,     // the case's line alone
};

namespace listing_detail {

template <typename Sink>
void print_verbose(const qvr_details& d, std::int32_t case_number, const release_texts& texts, Sink& print) {
  print("\nCase number = %d;", case_number);
  print(" QVR Version: %d;", d.version);
  print(" Length: %d;", d.length);
  print(" Nchan: %d;", d.nchan);
  if (texts.verbose_nrlzns != nullptr && d.version > 2) print(texts.verbose_nrlzns, d.nrlzns);
  print(" Format: %d\n", d.format);
  print("Comment: %s \n", d.comment);
  print("Domain Name: %s ;", d.domain_name);
  print(" Incr = %f ;", static_cast<double>(d.incr));
  print(" Start= %f \n", static_cast<double>(d.start));

  const std::int32_t lines = stored_channel_count(d.nchan);
  for (std::int32_t i = 0; i < lines; ++i)
    print("Channel %i : Name = %s ; Min = %f ; max = %f\n", i, d.chan_name[i], d.chan_min[i], d.chan_max[i]);
}

template <typename Sink>
void print_brief(const qvr_details& d, std::int32_t case_number, bool heading, const release_texts& texts,
                 Sink& print) {
  if (texts.brief_line_nrlzns != nullptr && d.version > 2) {
    if (heading) print("%s", texts.brief_heading_nrlzns);
    print(texts.brief_line_nrlzns, case_number, d.nrlzns, d.nchan, d.length, d.comment);
    return;
  }
  if (heading) print("%s", texts.brief_heading);
  if (texts.brief_line_comment != nullptr) {
    print(texts.brief_line, case_number, d.nchan, d.length);
    print(texts.brief_line_comment, d.comment);
  } else {
    print(texts.brief_line, case_number, d.nchan, d.length, d.comment);
  }
}

}  // namespace listing_detail

// Any style other than the three prints nothing.
template <typename Sink>
void print_qvr_header(const qvr_details& details, std::int32_t case_number, std::int32_t style, qvr_release release,
                      Sink&& print) {
  const release_texts& texts = texts_for(release);
  switch (style) {
    case listing_verbose: listing_detail::print_verbose(details, case_number, texts, print); break;
    case listing_brief_heading: listing_detail::print_brief(details, case_number, true, texts, print); break;
    case listing_brief_line: listing_detail::print_brief(details, case_number, false, texts, print); break;
    default: break;
  }
}

// The help screen, one call per text.
template <typename Sink>
void print_help_screen(qvr_release release, Sink&& print) {
  for (const char* text : texts_for(release).help) print("%s", text);
}
