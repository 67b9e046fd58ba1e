// The header reader's outcomes as each release reports them.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "bytes_walk.h"
#include "expected_texts.h"
#include "header_report.h"
#include "qvr_details.h"

namespace {

// Shared by capture, which only appends, and the test that reads it; it has to be emptied before
// each report or the texts of earlier rows pile up.
std::string printed;

// Stands in for a printf-style printer. It is handed over as a plain function pointer and so
// carries no state, which is why the text goes to a namespace-level string. Text past 1023
// characters is cut, while the returned count is still the full length.
int capture(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char text[1024];
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  printed += text;
  return n;
}

// Lowest byte first, whatever the host's order: 80 gives 50 00 00 00 and -5 gives FB FF FF FF.
// Going through unsigned keeps the shift of a negative value well defined.
std::string i32(std::int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i)
    s[static_cast<std::size_t>(i)] = static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * i));
  return s;
}

}  // namespace

TEST(HeaderStatus, WhatEachReleaseReports) {
  const expected::user_texts& v0505 = expected::v05_05_texts;
  const expected::user_texts& v0504 = expected::v05_04_texts;
  // A version-2 header up to its first channel name, whose count is 80.
  // Version, nchan, length, format, no domain name, incr, start, no comment.
  const std::string named =
      i32(2) + i32(2) + i32(0) + i32(2) + i32(0) + i32(0) + i32(0) + i32(0) + i32(3) + "abc" + i32(80);
  // In the last row "abc" fills channel 0, so the count of 80 belongs to channel 1.
  const struct {
    const char* what;
    std::string bytes;
    header_status status;
    std::int32_t channel;
    const char* v05_05;
    const char* v05_04;
  } rows[] = {
      {"nothing left", "", header_status::end_of_headers, 0, "", ""},
      {"three stray bytes", "\x02\x00\x00", header_status::end_of_headers, 0, "", ""},
      {"version 7", i32(7), header_status::bad_version, 0, v0505.bad_version, v0504.bad_version},
      {"cut after the version word", i32(2), header_status::cut_short, 0, v0505.cut_short, v0504.cut_short},
      {"negative length", i32(2) + i32(1) + i32(-5) + i32(2), header_status::negative_count, 0, v0505.negative_count,
       v0504.negative_count},
      {"VMS block of 10 channels", i32(1) + i32(10) + std::string(504, '\0'), header_status::bad_vms_channel_count, 0,
       v0505.bad_vms_channel_count, v0504.bad_vms_channel_count},
      {"VMS block cut inside", i32(1) + i32(2) + std::string(100, '\0'), header_status::cut_short, 0, v0505.cut_short,
       v0504.cut_short},
      {"second channel name of 80", named, header_status::channel_name_too_long, 1, "Channel name too long: old1\n",
       "Channel name too long: old1\n"},
  };
  for (const auto& c : rows) {
    for (qvr_release release : {qvr_release::v05_05, qvr_release::v05_04}) {
      SCOPED_TRACE(std::string(c.what) + (release == qvr_release::v05_05 ? " (V05-05)" : " (V05-04)"));
      qvr_details d{};
      // The expected message quotes this text: the name that is too long never replaces what the
      // record already held for channel 1.
      std::strcpy(d.chan_name[1], "old1");
      fixture::bytes_walk s(c.bytes);
      const header_result r = read_qvr_details(s.reader(), d, release);
      EXPECT_EQ(r.status, c.status);
      // Other rows carry 0 only as a filler, so their channel is not compared.
      if (c.status == header_status::channel_name_too_long) {
        EXPECT_EQ(r.channel, c.channel);
      }
      printed.clear();
      report_header_status(r, d, release, &capture);
      EXPECT_EQ(printed, release == qvr_release::v05_05 ? c.v05_05 : c.v05_04);
    }
  }
}

TEST(HeaderStatus, VersionThreeIsKnownToOneReleaseOnly) {
  // Here ndim (3) and nrlzns (2) come between the version and nchan. With nchan 0 no channel names
  // or ranges follow, so the header ends at the empty comment.
  const std::string v3 = i32(3) + i32(3) + i32(2) + i32(0) + i32(4) + i32(2) + i32(0) + i32(0) + i32(0) + i32(0);
  qvr_details d{};
  fixture::bytes_walk a(v3);
  EXPECT_EQ(read_qvr_details(a.reader(), d, qvr_release::v05_05).status, header_status::read);
  EXPECT_EQ(d.ndim, 3);
  EXPECT_EQ(d.nrlzns, 2);
  fixture::bytes_walk b(v3);
  EXPECT_EQ(read_qvr_details(b.reader(), d, qvr_release::v05_04).status, header_status::bad_version);
}
