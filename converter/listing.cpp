/*
 * Prints one case's header on the host's console, either as a verbose block or as a brief table
 * line with or without its heading. The style picks the form, and the build's release and the
 * case's version then decide the columns and whether realisations are shown. Nothing is kept
 * between calls, so the caller decides which case carries the heading.
 */
#include "listing.h"

#include "mex.h"
#include "qvr_release.h"

namespace {

void print_verbose(const qvr_details& d, std::int32_t case_number) {
  mexPrintf("\nCase number = %d;", case_number);
  mexPrintf(" QVR Version: %d;", d.version);
  mexPrintf(" Length: %d;", d.length);
  mexPrintf(" Nchan: %d;", d.nchan);
  if (release_knows_version_3 && d.version > 2) mexPrintf(" Nrlzns: %d;", d.nrlzns);
  mexPrintf(" Format: %d\n", d.format);
  mexPrintf("Comment: %s \n", d.comment);
  mexPrintf("Domain Name: %s ;", d.domain_name);
  mexPrintf(" Incr = %f ;", static_cast<double>(d.incr));
  mexPrintf(" Start= %f \n", static_cast<double>(d.start));

  // The header's channel count can exceed the names and ranges stored, so the loop runs to the
  // stored count; channels are numbered from 0 here, cases from 1.
  const std::int32_t lines = stored_channel_count(d.nchan);
  for (std::int32_t i = 0; i < lines; ++i)
    mexPrintf("Channel %i : Name = %s ; Min = %f ; max = %f\n", i, d.chan_name[i], d.chan_min[i],
              d.chan_max[i]);
}

void print_brief(const qvr_details& d, std::int32_t case_number, bool heading) {
  // Chosen at compile time: a V05-04 build prints the same columns for each version and never
  // shows realisations.
  if constexpr (build_release == qvr_release::v05_04) {
    if (heading) mexPrintf("Case  NChan Length  Comment \n");
    mexPrintf("%4d %4d %6d;", case_number, d.nchan, d.length);
    mexPrintf(" %s \n", d.comment);
  } else if (d.version > 2) {
    // The heading follows the version of the case it is printed with; a later line of another
    // version has different columns.
    if (heading) mexPrintf("Case\tNRlzns\tNChan\tLength\tComment \n");
    mexPrintf("%4d\t%6d\t%5d\t%6d;\t%s\n", case_number, d.nrlzns, d.nchan, d.length, d.comment);
  } else {
    if (heading) mexPrintf("Case\tNChan\tLength\tComment \n");
    mexPrintf("%4d\t%5d\t%6d;\t%s\n", case_number, d.nchan, d.length, d.comment);
  }
}

}  // namespace

void print_qvr_header(const qvr_details& details, std::int32_t case_number, std::int32_t style) {
  switch (style) {
    case 1: print_verbose(details, case_number); break;
    case 2: print_brief(details, case_number, true); break;
    case 3: print_brief(details, case_number, false); break;
    default: break;
  }
}
