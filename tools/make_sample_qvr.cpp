// Writes a small QVR file of a few cases with the module's own header writer,
// for the README's first command and for a quick look at the module.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "le_bytes.h"
#include "qvr_details.h"

namespace {

void set_text(char* field, std::size_t size, const char* text) {
  std::snprintf(field, size, "%s", text);
}

void write_i16_samples(std::FILE* f, const std::vector<std::int16_t>& samples) {
  for (std::int16_t s : samples) {
    unsigned char b[2] = {static_cast<unsigned char>(s), static_cast<unsigned char>(static_cast<std::uint16_t>(s) >> 8)};
    std::fwrite(b, 1, 2, f);
  }
}

void write_f32_samples(std::FILE* f, const std::vector<float>& samples) {
  for (float s : samples) {
    unsigned char b[4];
    store_le_f32(b, s);
    std::fwrite(b, 1, 4, f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.qvr\n", argv[0]);
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "wb");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }

  // Case 1: two channels of a 16-bit sine and cosine, version 2.
  qvr_details d{};
  d.nchan = 2;
  d.length = 16;
  d.format = 2;
  d.incr = 0.125f;
  d.start = 0.0f;
  set_text(d.domain_name, sizeof d.domain_name, "time");
  set_text(d.comment, sizeof d.comment, "sine and cosine");
  set_text(d.chan_name[0], sizeof d.chan_name[0], "sin");
  set_text(d.chan_name[1], sizeof d.chan_name[1], "cos");
  d.chan_min[0] = d.chan_min[1] = -1.0;
  d.chan_max[0] = d.chan_max[1] = 1.0;
  write_qvr_details(f, d, 2);
  std::vector<std::int16_t> i16;
  for (int c = 0; c < 2; ++c)
    for (int s = 0; s < 16; ++s)
      i16.push_back(static_cast<std::int16_t>(std::lround(32767.0 * (c == 0 ? std::sin(s * 0.4) : std::cos(s * 0.4)))));
  write_i16_samples(f, i16);

  // Case 2: one float channel, three realisations, version 3.
  qvr_details e{};
  e.ndim = 3;
  e.nrlzns = 3;
  e.nchan = 1;
  e.length = 4;
  e.format = 4;
  e.incr = 2.5f;
  e.start = 10.0f;
  set_text(e.domain_name, sizeof e.domain_name, "frequency");
  set_text(e.comment, sizeof e.comment, "three runs");
  set_text(e.chan_name[0], sizeof e.chan_name[0], "gain");
  e.chan_min[0] = 0.0;
  e.chan_max[0] = 12.0;
  write_qvr_details(f, e, 3);
  std::vector<float> f32;
  for (int r = 0; r < 3; ++r)
    for (int s = 0; s < 4; ++s) f32.push_back(static_cast<float>(r * 4 + s) * 0.5f);
  write_f32_samples(f, f32);

  // Case 3: a 12-sample bitmap, version 2.
  qvr_details b{};
  b.nchan = 1;
  b.length = 12;
  b.format = -1;
  b.incr = 1.0f;
  set_text(b.domain_name, sizeof b.domain_name, "step");
  set_text(b.comment, sizeof b.comment, "switch states");
  set_text(b.chan_name[0], sizeof b.chan_name[0], "relay");
  write_qvr_details(f, b, 2);
  const unsigned char bits[2] = {0xA5, 0x0F};
  std::fwrite(bits, 1, 2, f);

  return std::fclose(f) == 0 ? 0 : 1;
}
