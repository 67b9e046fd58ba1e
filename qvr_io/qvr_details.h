// The in-memory record of one case header, and the header reader and writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "qvr_release.h"

constexpr std::size_t domain_name_size = 64;  // 63 characters and a terminator
constexpr std::size_t comment_size = 512;     // 511 characters and a terminator
constexpr std::size_t chan_name_size = 80;    // 79 characters and a terminator
constexpr std::size_t max_stored_channels = 64;

struct qvr_details {
  std::int32_t version;
  std::int32_t ndim;
  std::int32_t nrlzns;
  std::int32_t nchan;
  std::int32_t length;
  std::int32_t format;
  char domain_name[domain_name_size];
  float incr;
  float start;
  char comment[comment_size];
  char chan_name[max_stored_channels][chan_name_size];
  double chan_min[max_stored_channels];
  double chan_max[max_stored_channels];
};

// A header stores per-channel values for this many channels: all of them up to
// 64, and only one (for the whole ensemble) beyond that.
constexpr std::int32_t stored_channel_count(std::int32_t nchan) {
  return nchan > static_cast<std::int32_t>(max_stored_channels) ? 1 : (nchan < 0 ? 0 : nchan);
}

// What reading a header came to. Anything but `read` ends the headers: a
// clean end of the file (nothing, or fewer than four bytes, left) says
// nothing; every other outcome is a damaged header that the front end reports.
enum class header_status {
  read,
  end_of_headers,
  bad_version,
  cut_short,
  negative_count,
  bad_vms_channel_count,
  domain_name_too_long,
  comment_too_long,
  channel_name_too_long,
};

struct header_result {
  header_status status;
  std::int32_t channel;  // the name whose count was refused (channel_name_too_long)
  // The refused count of a "too long" rejection. The record's field still
  // holds what it held before, which is another case's text: a front end
  // that names this case's own fault names the count.
  std::int32_t count = 0;
  std::int64_t bytes = 0;  // what the header took of the file, once read

  bool ok() const { return status == header_status::read; }
};

// A VMS header is a block of this many bytes; a native one takes at most
// this many (version 3, 64 channels, every text as long as it may be).
constexpr std::size_t vms_header_bytes = 512;
constexpr std::size_t most_native_header_bytes = 4 + 8 + 12 + (4 + domain_name_size - 1) + 8 + (4 + comment_size - 1) +
                                                 max_stored_channels * (4 + chan_name_size - 1) +
                                                 max_stored_channels * 16;

class scan_reader;

// Reads the header at the walk's position into details, over what it held.
// After `read` the walk stands on the case's data block; after a rejection
// it stays where it was and the record keeps what was read so far.
header_result read_qvr_details(scan_reader& in, qvr_details& details, qvr_release release);

// A VMS header block from its first byte (the version word), of which `got`
// bytes are held (fewer than the block where the file ends inside it).
header_result read_vms_qvr_details(const unsigned char* block, std::size_t got, qvr_details& details);

// Writes one native header: version 2, or 3 where the release knows it; any
// other version writes nothing. Gives whether every byte of it was handed to
// the stream (false for a version it does not write); a caller that needs
// the bytes on disk checks the stream's flush as well.
bool write_qvr_details(std::FILE* file, const qvr_details& details, std::int32_t version,
                       qvr_release release = qvr_release::v05_05);
