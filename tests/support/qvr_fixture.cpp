/*
 * Builds test files in memory as little-endian bytes and puts them on disk for the length of a
 * scope. The numeric writers end in the single-byte one, low byte first, and return the builder so
 * that fields chain in file order. The two header encoders use them to lay out a header, and the
 * case helpers add sample data behind it. A temporary file then takes the finished string and is
 * removed by its destructor.
 */
#include "qvr_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace fixture {

bytes& bytes::u8(std::uint8_t v) {
  data_.push_back(static_cast<char>(v));
  return *this;
}

bytes& bytes::u16(std::uint16_t v) {
  u8(static_cast<std::uint8_t>(v));
  return u8(static_cast<std::uint8_t>(v >> 8));
}

bytes& bytes::i32(std::int32_t v) {
  // Shifting the unsigned copy keeps negative values well defined: -2 becomes the bytes FE FF FF
  // FF.
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(u >> (8 * i)));
  return *this;
}

bytes& bytes::f32(float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  return i32(static_cast<std::int32_t>(u));
}

bytes& bytes::f64(double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, 8);
  // The low half goes first, so 1.0, which is 3FF0000000000000 in hex, ends in the bytes F0 3F.
  i32(static_cast<std::int32_t>(static_cast<std::uint32_t>(u)));
  return i32(static_cast<std::int32_t>(static_cast<std::uint32_t>(u >> 32)));
}

bytes& bytes::raw(const std::string& s) {
  data_ += s;
  return *this;
}

bytes& bytes::counted(const std::string& s) {
  i32(static_cast<std::int32_t>(s.size()));
  return raw(s);
}

bytes& bytes::fill(std::size_t n, char c) {
  data_.append(n, c);
  return *this;
}

bytes& bytes::append(const bytes& other) { return raw(other.str()); }

bytes encode(const native_header& h) {
  bytes b;
  b.i32(h.version);
  if (h.version == 3) b.i32(h.ndim).i32(h.nrlzns);
  b.i32(h.nchan).i32(h.length).i32(h.format);
  b.counted(h.domain_name).f32(h.incr).f32(h.start).counted(h.comment);
  // More than 64 channels share one stored name and range: 64 gives 64 entries, 65 gives 1. A
  // negative count gives none, yet is still written above as it stands, which lets a damaged
  // header be built.
  const int m = h.nchan > 64 ? 1 : (h.nchan < 0 ? 0 : h.nchan);
  for (int k = 0; k < m; ++k) b.counted(k < static_cast<int>(h.names.size()) ? h.names[k] : "");
  for (int k = 0; k < m; ++k) b.f64(k < static_cast<int>(h.mins.size()) ? h.mins[k] : 0.0);
  for (int k = 0; k < m; ++k) b.f64(k < static_cast<int>(h.maxs.size()) ? h.maxs[k] : 0.0);
  return b;
}

namespace {
std::string padded(const std::string& s, std::size_t width) {
  std::string r = s.substr(0, width);
  r.resize(width, ' ');
  return r;
}
}  // namespace

bytes encode(const vms_header& h) {
  // Nine channels take 8 + 9 * 44 + 80 = 484 bytes. Ten would take 528, and the unsigned 512 -
  // b.size() below would wrap to a huge fill.
  if (h.nchan < 0 || h.nchan > 9) throw std::invalid_argument("a VMS block holds 0 to 9 channels");
  const auto n = static_cast<std::size_t>(h.nchan);
  bytes b;
  b.i32(1).i32(h.nchan);
  for (std::size_t k = 0; k < n; ++k) b.i32(h.length);
  for (std::size_t k = 0; k < n; ++k) b.i32(h.format);
  for (std::size_t k = 0; k < n; ++k) b.raw(padded(h.domain_name, 8));
  for (std::size_t k = 0; k < n; ++k) b.f32(h.incr);
  for (std::size_t k = 0; k < n; ++k) b.f32(h.start);
  for (std::size_t k = 0; k < n; ++k) b.i32(0);
  for (std::size_t k = 0; k < n; ++k) b.raw(padded(k < h.names.size() ? h.names[k] : "", 16));
  b.raw(padded(h.comment, 80));
  b.fill(512 - b.size(), '\0');
  return b;
}

bytes vms_run(const bytes& samples, char filler) {
  bytes b = samples;
  const std::size_t r = samples.size() % 512;
  if (r > 0) b.fill(512 - r, filler);
  return b;
}

bytes i16_samples(const std::vector<std::int16_t>& v) {
  bytes b;
  for (auto s : v) b.i16(s);
  return b;
}

bytes f32_samples(const std::vector<float>& v) {
  bytes b;
  for (auto s : v) b.f32(s);
  return b;
}

bytes native_case(const native_header& h, const bytes& data) { return encode(h).append(data); }

bytes native_case_zeros(const native_header& h) {
  // The cast comes first so that the product is formed in 64 bits. Realisations count in version 3
  // only; 7 samples in format -1 take one byte.
  const long long n = static_cast<long long>(h.version == 3 ? h.nrlzns : 1) * h.nchan * h.length;
  const long long size = h.format < 0 ? -h.format : h.format;
  const long long count = h.format == -1 ? (n + 7) / 8 : n * size;
  bytes b = encode(h);
  b.fill(static_cast<std::size_t>(count), '\0');
  return b;
}

temp_file::temp_file(const std::string& contents) {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir != nullptr ? dir : "/tmp") + "/quivload-test-XXXXXX";
  // mkstemp writes the chosen name over the X's, so it needs a writable buffer that ends in a zero
  // byte.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) throw std::runtime_error("cannot make a temporary file");
  std::size_t done = 0;
  // write may take fewer bytes than asked, so each round goes on from where the last one stopped.
  while (done < contents.size()) {
    const ssize_t n = write(fd, contents.data() + done, contents.size() - done);
    if (n <= 0) {
      close(fd);
      throw std::runtime_error("cannot write a temporary file");
    }
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  path_ = name.data();
}

temp_file::~temp_file() { std::remove(path_.c_str()); }

bool permissions_ignored() {
  const temp_file probe("");
  // A file that cannot be made unreadable says nothing; the caller's own
  // chmod fails on it just the same.
  if (chmod(probe.path().c_str(), 0) != 0) return false;
  std::FILE* f = std::fopen(probe.path().c_str(), "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

}  // namespace fixture
