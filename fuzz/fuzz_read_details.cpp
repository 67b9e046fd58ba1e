// The header reader alone, on bytes in memory: headers back to back, read
// into one record as the case scan does.
//
// Checked after every read: each text field of the record is terminated
// inside its field, the stream has only moved forward (and never past the
// end), and a header that is accepted has a known version, counts that are
// not negative and the dimension defaults of versions 1 and 2. An accepted
// header is also parsed here from the bytes, independently of the reader:
// its numbers and texts must be what the record holds and the walk must
// stand right after it (a VMS block read whole takes exactly 512 bytes).
//
// The reader parses headers in place from the walk's buffer, which it
// refills where a header may go on past what it holds. The input is walked
// twice: through a buffer as small as a header may need, plus a length the
// input chooses, so that refills fall at every place, and through the
// buffer every front end uses. Both must give the same outcome, record and
// position after every header, rejections included.
#include <cstdint>
#include <cstring>
#include <vector>

#include "byte_source.h"
#include "fuzz_check.h"
#include "qvr_details.h"
#include "scan_reader.h"

namespace {

// Every text field full of filler and terminated at its last byte, so that
// a read that forgot a terminator would leave a field running on.
void prepare(qvr_details& d) {
  std::memset(&d, 0, sizeof d);
  std::memset(d.domain_name, 'd', domain_name_size - 1);
  std::memset(d.comment, 'c', comment_size - 1);
  for (auto& name : d.chan_name) std::memset(name, 'n', chan_name_size - 1);
}

// The bytes of the input, read as the file layout has them.
struct layout {
  const std::uint8_t* bytes;
  std::size_t size;

  bool has(std::size_t at, std::size_t n) const { return at <= size && n <= size - at; }
  std::int32_t i32(std::size_t at) const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[at]) | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                     static_cast<std::uint32_t>(bytes[at + 3]) << 24);
  }
  // A text as the record must hold it: the stored bytes, then a terminator.
  bool same_text(std::size_t at, std::size_t n, const char* field) const {
    return std::memcmp(field, bytes + at, n) == 0 && field[n] == '\0';
  }
};

// An accepted native header (version 2 or 3) starting at `at`, compared with
// the record; gives the offset just after it.
std::size_t check_native(const layout& f, std::size_t at, const qvr_details& d) {
  std::size_t p = at + 4;
  if (d.version == 3) {
    FUZZ_REQUIRE(d.ndim == f.i32(p) && d.nrlzns == f.i32(p + 4), "ndim or nrlzns differ from the file");
    p += 8;
  }
  FUZZ_REQUIRE(d.nchan == f.i32(p) && d.length == f.i32(p + 4) && d.format == f.i32(p + 8),
               "nchan, length or format differ from the file");
  p += 12;
  const auto text = [&](const char* field, const char* what) {
    FUZZ_REQUIRE(f.has(p, 4), what);
    const std::int32_t n = f.i32(p);
    FUZZ_REQUIRE(n >= 0 && f.has(p + 4, static_cast<std::size_t>(n)), what);
    FUZZ_REQUIRE(f.same_text(p + 4, static_cast<std::size_t>(n), field), what);
    p += 4 + static_cast<std::size_t>(n);
  };
  text(d.domain_name, "domain name differs from the file");
  FUZZ_REQUIRE(f.has(p, 8), "incr and start beyond the file");
  FUZZ_REQUIRE(std::memcmp(&d.incr, f.bytes + p, 4) == 0 && std::memcmp(&d.start, f.bytes + p + 4, 4) == 0,
               "incr or start differ from the file");
  p += 8;
  text(d.comment, "comment differs from the file");
  const std::int32_t m = d.nchan > 64 ? 1 : d.nchan;
  for (std::int32_t k = 0; k < m; ++k) text(d.chan_name[k], "channel name differs from the file");
  const std::size_t ranges = 8 * static_cast<std::size_t>(m);
  FUZZ_REQUIRE(f.has(p, 2 * ranges), "minima and maxima beyond the file");
  FUZZ_REQUIRE(
      std::memcmp(d.chan_min, f.bytes + p, ranges) == 0 && std::memcmp(d.chan_max, f.bytes + p + ranges, ranges) == 0,
      "minima or maxima differ from the file");
  return p + 2 * ranges;
}

// An accepted VMS block read whole, compared with the record.
void check_vms(const layout& f, std::size_t at, const qvr_details& d) {
  const std::size_t n = static_cast<std::size_t>(d.nchan);
  FUZZ_REQUIRE(d.nchan == f.i32(at + 4), "VMS channel count differs from the file");
  FUZZ_REQUIRE(d.length == f.i32(at + 8) && d.format == f.i32(at + 8 + 4 * n),
               "VMS length or format differ from the file");
  FUZZ_REQUIRE(f.same_text(at + 8 + 8 * n, 8, d.domain_name), "VMS domain name differs");
  for (std::size_t k = 0; k < n; ++k)
    FUZZ_REQUIRE(f.same_text(at + 8 + 28 * n + 16 * k, 16, d.chan_name[k]), "VMS channel name differs");
  FUZZ_REQUIRE(f.same_text(at + 8 + 44 * n, 79, d.comment), "VMS comment differs");
}

bool terminated(const char* field, std::size_t size) { return std::memchr(field, '\0', size) != nullptr; }

void check_texts(const qvr_details& d) {
  FUZZ_REQUIRE(terminated(d.domain_name, domain_name_size), "domain name not terminated");
  FUZZ_REQUIRE(terminated(d.comment, comment_size), "comment not terminated");
  for (const auto& name : d.chan_name) FUZZ_REQUIRE(terminated(name, chan_name_size), "channel name not terminated");
}

struct step {
  header_result result;
  qvr_details record;
  long position;
};

// Every header of the input read into one record, as the case scan does,
// through a buffer of `capacity` bytes.
std::vector<step> walk(const std::uint8_t* data, std::size_t size, std::size_t capacity) {
  memory_source_state state{data, static_cast<std::int64_t>(size)};
  const byte_source source = memory_source(state);
  std::vector<unsigned char> buffer(capacity);
  scan_reader in(source, buffer.data(), buffer.size());
  std::vector<step> steps;
  qvr_details d;
  prepare(d);
  for (int header = 0; header < 256; ++header) {
    const header_result result = read_qvr_details(in, d, qvr_release::v05_05);
    steps.push_back({result, d, static_cast<long>(in.position())});
    if (!result.ok()) break;
  }
  return steps;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t small = most_native_header_bytes + (size * 2654435761u) % 4096;
  const std::vector<step> small_buffer = walk(data, size, small);
  const std::vector<step> whole_buffer = walk(data, size, scan_buffer_bytes);
  FUZZ_REQUIRE(small_buffer.size() == whole_buffer.size(), "the two walks read different numbers of headers");

  const layout file_bytes{data, size};
  long before = 0;
  for (std::size_t k = 0; k < small_buffer.size(); ++k) {
    const header_result& result = small_buffer[k].result;
    const qvr_details& d = small_buffer[k].record;
    const long after = small_buffer[k].position;
    FUZZ_REQUIRE(result.status == whole_buffer[k].result.status && result.channel == whole_buffer[k].result.channel &&
                     result.count == whole_buffer[k].result.count && result.bytes == whole_buffer[k].result.bytes,
                 "the two walks come to different outcomes");
    FUZZ_REQUIRE(std::memcmp(&d, &whole_buffer[k].record, sizeof d) == 0, "the two walks leave different records");
    FUZZ_REQUIRE(after == whole_buffer[k].position, "the two walks stand at different places");
    check_texts(d);
    FUZZ_REQUIRE(after >= before, "the stream moved backwards");
    FUZZ_REQUIRE(static_cast<std::size_t>(after) <= size, "the stream is past the end");
    if (!result.ok()) break;
    FUZZ_REQUIRE(d.version >= 1 && d.version <= 3, "accepted an unknown version");
    FUZZ_REQUIRE(d.nchan >= 0 && d.length >= 0 && d.nrlzns >= 0, "accepted a negative count");
    if (d.version < 3) FUZZ_REQUIRE(d.ndim == 2 && d.nrlzns == 1, "dimension defaults");
    const std::size_t at = static_cast<std::size_t>(before);
    if (d.version == 1) {
      FUZZ_REQUIRE(d.nchan >= 1 && d.nchan <= 9, "VMS channel count out of range");
      FUZZ_REQUIRE(file_bytes.has(at, 512), "accepted a VMS block that the file ends inside");
      check_vms(file_bytes, at, d);
      FUZZ_REQUIRE(after == before + 512, "a VMS block is not 512 bytes");
    } else {
      FUZZ_REQUIRE(static_cast<std::size_t>(after) == check_native(file_bytes, at, d),
                   "the stream does not stand right after the header");
    }
    before = after;
  }
  return 0;
}
