// Writing native case headers, shared by the tests of both releases and
// those of each release alone: a record with leftovers the writer must not
// write, and the checks of what a header of a given version comes out as.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "qvr_details.h"
#include "test_helpers.h"

namespace header_writer_test {

using host_test::read_header;
using file_stream = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

inline file_stream new_stream() {
  file_stream s(std::tmpfile(), &std::fclose);
  if (!s) throw std::runtime_error("no temporary stream");
  return s;
}

inline std::string contents(std::FILE* f) {
  std::fflush(f);
  const long end = std::ftell(f);
  std::rewind(f);
  std::string s(static_cast<std::size_t>(end), '\0');
  EXPECT_EQ(std::fread(s.data(), 1, s.size(), f), s.size());
  return s;
}

// A test's description of a header, and the record holding it. The record's
// text fields carry leftovers after their terminators and every per-channel
// slot a value, none of which may be written.
inline fixture::native_header described(std::int32_t nchan) {
  fixture::native_header h;
  h.ndim = 3;
  h.nrlzns = 6;
  h.nchan = nchan;
  h.length = 70000;
  h.format = -1;
  h.domain_name = std::string(63, 'D');
  h.incr = 1.0e-3f;
  h.start = -0.0f;
  h.comment = std::string(511, 'C');
  for (int k = 0; k < stored_channel_count(nchan); ++k) {
    h.names.push_back(k == 1 ? std::string(79, 'N') : k == 2 ? "" : "ch" + std::to_string(k));
    h.mins.push_back(-0.125 * k);
    h.maxs.push_back(1e300 / (k + 1));
  }
  return h;
}

inline qvr_details record_of(const fixture::native_header& h) {
  qvr_details d;
  std::memset(&d, 'Z', sizeof d);
  d.version = 77;
  d.ndim = h.ndim;
  d.nrlzns = h.nrlzns;
  d.nchan = h.nchan;
  d.length = h.length;
  d.format = h.format;
  std::strcpy(d.domain_name, h.domain_name.c_str());
  d.incr = h.incr;
  d.start = h.start;
  std::strcpy(d.comment, h.comment.c_str());
  for (std::size_t k = 0; k < max_stored_channels; ++k) {
    const bool described_here = k < h.names.size();
    std::strcpy(d.chan_name[k], described_here ? h.names[k].c_str() : "unwritten");
    d.chan_min[k] = described_here ? h.mins[k] : 999.0;
    d.chan_max[k] = described_here ? h.maxs[k] : 999.0;
  }
  return d;
}

// A header of the version written byte for byte where the stream stands.
inline void expect_native_layout(std::int32_t version) {
  for (std::int32_t nchan : {0, 1, 3, 64, 65, -1}) {
    SCOPED_TRACE("version " + std::to_string(version) + ", nchan " + std::to_string(nchan));
    fixture::native_header h = described(nchan);
    const qvr_details d = record_of(h);
    h.version = version;
    const std::string expected = fixture::encode(h).str();
    file_stream s = new_stream();
    std::fputs("lead", s.get());  // the header goes where the stream stands
    write_qvr_details(s.get(), d, version, build_release);
    EXPECT_EQ(std::ftell(s.get()), static_cast<long>(4 + expected.size()));
    EXPECT_EQ(contents(s.get()), "lead" + expected);
  }
}

// A header of the version read back into the record it was written from.
inline void expect_read_back(std::int32_t version) {
  for (std::int32_t nchan : {0, 2, 64, 65}) {
    SCOPED_TRACE("version " + std::to_string(version) + ", nchan " + std::to_string(nchan));
    const fixture::native_header h = described(nchan);
    const qvr_details written = record_of(h);
    file_stream s = new_stream();
    write_qvr_details(s.get(), written, version, build_release);
    std::fputs("data", s.get());
    const std::string file = contents(s.get());
    fixture::bytes_walk walk(file);

    qvr_details back;
    std::memset(&back, 0, sizeof back);
    ASSERT_EQ(read_header(&walk, back), header_status::read);
    EXPECT_EQ(walk.reader().position(), static_cast<std::int64_t>(file.size() - 4));  // on the data block
    EXPECT_EQ(back.version, version);
    EXPECT_EQ(back.ndim, version == 3 ? 3 : 2);
    EXPECT_EQ(back.nrlzns, version == 3 ? 6 : 1);
    EXPECT_EQ(back.nchan, nchan);
    EXPECT_EQ(back.length, 70000);
    EXPECT_EQ(back.format, -1);
    EXPECT_STREQ(back.domain_name, written.domain_name);
    EXPECT_EQ(std::memcmp(&back.incr, &written.incr, sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&back.start, &written.start, sizeof(float)), 0);
    EXPECT_STREQ(back.comment, written.comment);
    const std::size_t m = static_cast<std::size_t>(stored_channel_count(nchan));
    for (std::size_t k = 0; k < max_stored_channels; ++k) {
      SCOPED_TRACE(k);
      EXPECT_STREQ(back.chan_name[k], k < m ? written.chan_name[k] : "");
      EXPECT_EQ(back.chan_min[k], k < m ? written.chan_min[k] : 0.0);
      EXPECT_EQ(back.chan_max[k], k < m ? written.chan_max[k] : 0.0);
    }
  }
}

}  // namespace header_writer_test
