// The in-memory record of one case header, and the header reader and writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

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

// 1 when a header was read and the stream stands on its data block; -1 at the
// end of the headers or when a header is rejected (with a message on stdout).
std::int32_t read_qvr_details(std::FILE* file, qvr_details& details);

// Reads the rest of a 512-byte VMS header block; the version word has been read.
// Same results as read_qvr_details.
std::int32_t read_vms_qvr_details(std::FILE* file, qvr_details& details);

// Writes one native header (version 2 or 3; V05-04 writes version 2 only).
// Any other version writes nothing.
void write_qvr_details(std::FILE* file, const qvr_details& details, std::int32_t version);
