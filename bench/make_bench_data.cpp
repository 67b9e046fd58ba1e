// Writes the benchmark's QVR files with the module's own header writer.
//
//   make_bench_data recall FORMAT NCHAN LENGTH OUT
//       one version-2 case of NCHAN x LENGTH samples in FORMAT (2, 4, -2, -1)
//   make_bench_data index CASES OUT
//       CASES small cases (2 channels of 8 int16 samples, a comment each)
//   make_bench_data cases COUNT FORMAT NCHAN LENGTH OUT
//       COUNT version-2 cases of NCHAN x LENGTH samples in FORMAT, each with
//       its own comment
//   make_bench_data large HOLE_BYTES LENGTH OUT_BIG OUT_LONE
//       OUT_BIG: a format-4 case whose data block (at least HOLE_BYTES) is a
//       hole in a sparse file, then a format-2 case of LENGTH samples;
//       OUT_LONE: that last case alone.
//
// Each mode prints "data_offset=N" for the case a recall reads (the last
// one), so that the plain C reader can go straight to the block.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "le_bytes.h"
#include "qvr_details.h"

namespace {

struct rng {
  std::uint64_t s = 0x9e3779b97f4a7c15ull;
  std::uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<std::uint32_t>(s >> 16);
  }
};

void set_text(char* field, std::size_t size, const char* text) { std::snprintf(field, size, "%s", text); }

std::FILE* open_out(const char* name) {
  std::FILE* f = std::fopen(name, "wb");
  if (f == nullptr) {
    std::perror(name);
    std::exit(1);
  }
  return f;
}

void close_out(std::FILE* f, const char* name) {
  if (std::ferror(f) || std::fclose(f) != 0) {
    std::fprintf(stderr, "make_bench_data: writing %s failed\n", name);
    std::exit(1);
  }
}

std::int64_t position(std::FILE* f) { return static_cast<std::int64_t>(ftello(f)); }

qvr_details case_header(std::int32_t format, std::int32_t nchan, std::int32_t length, const char* comment) {
  qvr_details d{};
  d.version = 2;
  d.ndim = 2;
  d.nrlzns = 1;
  d.nchan = nchan;
  d.length = length;
  d.format = format;
  d.incr = 0.001f;
  d.start = 0.0f;
  set_text(d.domain_name, sizeof d.domain_name, "time");
  set_text(d.comment, sizeof d.comment, comment);
  const std::int32_t m = stored_channel_count(nchan);
  for (std::int32_t c = 0; c < m; ++c) {
    char name[16];
    std::snprintf(name, sizeof name, "ch%d", static_cast<int>(c + 1));
    set_text(d.chan_name[c], sizeof d.chan_name[c], name);
    d.chan_min[c] = -1.0 - c;
    d.chan_max[c] = 2.0 + 0.5 * c;
  }
  return d;
}

// Writes the data block of a case in chunks of pseudo-random samples.
void write_block(std::FILE* f, std::int32_t format, std::int64_t samples) {
  std::int64_t bytes = 0;
  switch (format) {
    case 2:
    case -2: bytes = 2 * samples; break;
    case 4: bytes = 4 * samples; break;
    case -1: bytes = (samples + 7) / 8; break;
    default: std::fprintf(stderr, "make_bench_data: format %d\n", static_cast<int>(format)); std::exit(2);
  }
  rng r;
  std::vector<unsigned char> chunk(std::size_t{1} << 22);
  while (bytes > 0) {
    const std::size_t n = bytes < static_cast<std::int64_t>(chunk.size()) ? static_cast<std::size_t>(bytes)
                                                                           : chunk.size();
    if (format == 4) {
      for (std::size_t i = 0; i + 4 <= n; i += 4)
        store_le_f32(&chunk[i], static_cast<float>(static_cast<std::int32_t>(r.next() % 2000001u) - 1000000) / 1024.0f);
    } else {
      for (std::size_t i = 0; i < n; ++i) chunk[i] = static_cast<unsigned char>(r.next());
    }
    std::fwrite(chunk.data(), 1, n, f);
    bytes -= static_cast<std::int64_t>(n);
  }
}

int make_recall(int argc, char** argv) {
  if (argc != 6) return -1;
  const std::int32_t format = std::atoi(argv[2]);
  const std::int32_t nchan = std::atoi(argv[3]);
  const std::int32_t length = std::atoi(argv[4]);
  std::FILE* f = open_out(argv[5]);
  const qvr_details d = case_header(format, nchan, length, "benchmark recall");
  write_qvr_details(f, d, 2);
  const std::int64_t offset = position(f);
  write_block(f, format, static_cast<std::int64_t>(nchan) * length);
  close_out(f, argv[5]);
  std::printf("data_offset=%" PRId64 "\n", offset);
  return 0;
}

int make_index(int argc, char** argv) {
  if (argc != 4) return -1;
  const long cases = std::atol(argv[2]);
  std::FILE* f = open_out(argv[3]);
  std::vector<unsigned char> io(std::size_t{1} << 20);
  std::setvbuf(f, reinterpret_cast<char*>(io.data()), _IOFBF, io.size());
  qvr_details d = case_header(2, 2, 8, "");
  rng r;
  std::int64_t offset = 0;
  for (long k = 1; k <= cases; ++k) {
    // Comments of varied length, some empty, as real files have.
    if (k % 10 == 0)
      d.comment[0] = '\0';
    else
      std::snprintf(d.comment, sizeof d.comment, "run %ld trial %u", k, static_cast<unsigned>(r.next() % 1000));
    write_qvr_details(f, d, 2);
    offset = position(f);
    unsigned char block[32];
    for (unsigned char& b : block) b = static_cast<unsigned char>(r.next());
    std::fwrite(block, 1, sizeof block, f);
  }
  std::fflush(f);
  close_out(f, argv[3]);
  std::printf("data_offset=%" PRId64 "\n", offset);
  return 0;
}

int make_cases(int argc, char** argv) {
  if (argc != 7) return -1;
  const long count = std::atol(argv[2]);
  const std::int32_t format = std::atoi(argv[3]);
  const std::int32_t nchan = std::atoi(argv[4]);
  const std::int32_t length = std::atoi(argv[5]);
  std::FILE* f = open_out(argv[6]);
  std::int64_t offset = 0;
  for (long k = 1; k <= count; ++k) {
    char comment[64];
    std::snprintf(comment, sizeof comment, "case %ld of %ld", k, count);
    write_qvr_details(f, case_header(format, nchan, length, comment), 2);
    offset = position(f);
    write_block(f, format, static_cast<std::int64_t>(nchan) * length);
  }
  close_out(f, argv[6]);
  std::printf("data_offset=%" PRId64 "\n", offset);
  return 0;
}

int make_large(int argc, char** argv) {
  if (argc != 6) return -1;
  const std::int64_t hole = std::atoll(argv[2]);
  const std::int32_t length = std::atoi(argv[3]);
  // The big case: four channels of floats, long enough to cover the hole.
  const std::int32_t big_nchan = 4;
  const std::int64_t big_length64 = (hole + 4 * big_nchan - 1) / (4 * big_nchan);
  if (big_length64 > INT32_MAX) {
    std::fprintf(stderr, "make_bench_data: hole too large for one case\n");
    return 2;
  }
  const std::int32_t big_length = static_cast<std::int32_t>(big_length64);
  const qvr_details big = case_header(4, big_nchan, big_length, "a case too big to hold");
  const qvr_details last = case_header(2, 1, length, "the last case");

  std::FILE* f = open_out(argv[4]);
  write_qvr_details(f, big, 2);
  // The block is never written: seeking past it leaves a hole.
  if (fseeko(f, static_cast<off_t>(4) * big_nchan * big_length, SEEK_CUR) != 0) {
    std::perror("fseeko");
    return 1;
  }
  write_qvr_details(f, last, 2);
  const std::int64_t offset = position(f);
  write_block(f, 2, length);
  close_out(f, argv[4]);

  std::FILE* lone = open_out(argv[5]);
  write_qvr_details(lone, last, 2);
  const std::int64_t lone_offset = position(lone);
  write_block(lone, 2, length);
  close_out(lone, argv[5]);
  std::printf("data_offset=%" PRId64 "\nlone_data_offset=%" PRId64 "\n", offset, lone_offset);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int status = -1;
  if (argc >= 2 && std::strcmp(argv[1], "recall") == 0) status = make_recall(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "index") == 0) status = make_index(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "cases") == 0) status = make_cases(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "large") == 0) status = make_large(argc, argv);
  if (status == -1) {
    std::fprintf(stderr,
                 "usage: make_bench_data recall FORMAT NCHAN LENGTH OUT\n"
                 "       make_bench_data index CASES OUT\n"
                 "       make_bench_data cases COUNT FORMAT NCHAN LENGTH OUT\n"
                 "       make_bench_data large HOLE_BYTES LENGTH OUT_BIG OUT_LONE\n");
    return 2;
  }
  return status;
}
