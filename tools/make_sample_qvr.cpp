// make_sample_qvr: writes QVR files to try readers with, for users, the
// tests and the bench alike. Native cases go through the core's case
// writer, their samples made and written in chunks, so that a file of
// gigabytes costs no more memory than a small one; VMS cases, which the
// core does not write, are laid out here. Either way the file appears only
// when complete.
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "case_sizes.h"
#include "case_writer.h"
#include "le_bytes.h"
#include "qvr_output.h"
#include "sample_encoding.h"

namespace {

// The defaults and limits named here are stated a second time in code: the defaults in
// maker_options, the limits in parse, the ramp in sample_maker and the channel ranges in
// write_native_case. A change to one of them needs the same change here.
constexpr const char* usage_text =
    "Usage: make_sample_qvr [OPTION]... FILE.qvr\n"
    "Write a QVR file to try readers with. With no option: the sample file of\n"
    "three cases (a 16-bit sine and cosine, three realisations of floats, a\n"
    "bitmap). With options: CASES cases alike, each as the options say.\n"
    "\n"
    "  -V, --header-version N  1 (a VMS file), 2 or 3 (default 2)\n"
    "  -F, --format F          1 (8-bit), 2 (16-bit, the default), 4 (float),\n"
    "                          -2 (unsigned 16-bit scaled into the channel's range),\n"
    "                          -1 (bitmap); a VMS file carries 2 and 4 (any other\n"
    "                          is written for a reader to refuse)\n"
    "  -c, --cases N           number of cases (default 1; 0: an empty file)\n"
    "  -l, --length N          samples per channel (default 8)\n"
    "  -C, --channels N        channels (default 1; a VMS file holds 1 to 9;\n"
    "                          beyond 64 an ensemble, with one name and range)\n"
    "  -r, --realisations N    realisations, header version 3 only (default 1)\n"
    "      --samples KIND      ramp (the default): element k of case j holds\n"
    "                          100 (j - 1) + k, wrapped to the format's range\n"
    "                          (bitmap: 1 where that is a multiple of 3);\n"
    "                          random: pseudo-random (the same every time);\n"
    "                          hole: no block written, a hole in a sparse file\n"
    "      --seed N            start the pseudo-random numbers at N (default 0)\n"
    "      --comment TEXT      each case's comment; %k is its number, %n the\n"
    "                          count, %r a pseudo-random number below 1000, %% a %\n"
    "                          (default \"case %k of %n\")\n"
    "      --channel-names A,B,...  the channels' names, one for each channel\n"
    "                          (one for an ensemble; default ch1, ch2, ...)\n"
    "      --domain NAME       the domain's name (default time)\n"
    "      --increment X       the domain increment (default 0.001)\n"
    "      --start X           the domain start (default 0)\n"
    "  -a, --append            add the cases to the end of FILE, which must exist\n"
    "                          and end with a complete case\n"
    "      --offset            print data_offset=N, the byte where the last\n"
    "                          case's data block starts\n"
    "  -h, --help              show this help and exit\n"
    "\n"
    "Channel c (from 0) has the range -1 - c to 2 + c/2. The layout of what is\n"
    "written is described in docs/qvr-format.md. A new file appears only once it\n"
    "is complete, and a failed append leaves the file as it was.\n"
    "\n"
    "Exit status: 0 written, 1 the file could not be written, 2 a wrong command\n"
    "line (nothing is written).\n";

// Scripts may tell these apart: 1 concerns the file, 2 the request. main sorts the writer's
// refusals into the same two groups.
constexpr int exit_written = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

// A hole needs no values, so both case writers test for it before they ask a sample_maker for any.
enum class sample_kind { ramp, random, hole };

// What parse fills and the writers read. The defaults describe a complete case, so a single option
// is enough to get a valid file, and parse checks the combinations once all options are known.
struct maker_options {
  bool sample_file = true;  // no option given: the three-case sample
  std::int32_t version = 2;
  std::int32_t format = 2;
  std::int64_t cases = 1;
  std::int32_t length = 8;
  std::int32_t channels = 1;
  std::int32_t realisations = 1;
  bool realisations_given = false;
  sample_kind samples = sample_kind::ramp;
  std::string comment = "case %k of %n";
  std::vector<std::string> names;  // none given: ch1, ch2, ...
  std::string domain = "time";
  float increment = 0.001f;
  float start = 0.0f;
  std::uint64_t seed = 0;
  bool append = false;
  bool print_offset = false;
  std::string file;
};

// The bench's generator, kept so that its data are what they were; seed 0
// starts it where it always started.
struct xorshift {
  // Each step only combines the state with shifts of itself, so a state of zero would yield zeros
  // for ever. Seed 0 therefore uses this nonzero constant unchanged, and other seeds are mixed
  // into it.
  std::uint64_t s = 0x9e3779b97f4a7c15ull;
  explicit xorshift(std::uint64_t seed = 0) {
    if (seed != 0) s ^= seed * 0xbf58476d1ce4e5b9ull + 1;
  }
  std::uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    // Hands out bits 16 to 47 of the 64-bit state.
    return static_cast<std::uint32_t>(s >> 16);
  }
};

// Returns the status as well as printing, so that parse can report and set its result in one
// statement.
int usage_error(const std::string& why) {
  std::fprintf(stderr, "make_sample_qvr: %s (make_sample_qvr --help lists the options)\n", why.c_str());
  return exit_usage;
}

// Accepts the text only if all of it is one decimal number from low to high; "12x" and an empty
// text are refused. On refusal out keeps its value.
bool to_number(const char* text, std::int64_t low, std::int64_t high, std::int64_t& out) {
  // strtoll reports overflow through errno and does not clear it, so a value left from an earlier
  // call would look like a failure.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
  out = v;
  return true;
}

// A float32 the text names exactly or to the nearest float.
bool to_float(const char* text, float& out) {
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // The last test looks at the value as a float32: 1e39 is a finite double but becomes infinite
  // when narrowed.
  if (errno != 0 || end == text || *end != '\0' || !std::isfinite(v) || std::isinf(static_cast<float>(v))) return false;
  out = static_cast<float>(v);
  return true;
}

// Expands the pattern for case k: "case %k of %n" gives "case 2 of 3" for the second of three. The
// generator is taken by reference, so each %r moves it on and later cases draw new numbers.
std::string comment_for(const std::string& pattern, std::int64_t k, std::int64_t count, xorshift& rng) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A % at the very end has no letter after it and is copied as it is. This test also keeps the
    // ++i below inside the pattern.
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      out += pattern[i];
      continue;
    }
    switch (pattern[++i]) {
      case 'k': out += std::to_string(k); break;
      case 'n': out += std::to_string(count); break;
      case 'r': out += std::to_string(rng.next() % 1000u); break;
      case '%': out += '%'; break;
      // An unknown letter is kept together with its %, so "50%x" comes out unchanged.
      default:
        out += '%';
        out += pattern[i];
        break;
    }
  }
  return out;
}

// The stored values of a case, made in chunks in the block's order: element
// k of case j (from 1) is 100 (j - 1) + k wrapped to the stored type, or
// pseudo-random.
class sample_maker {
 public:
  // One maker serves one case. The ramp starts at 100 (j - 1), so case 3 starts at 200, while the
  // generator starts from the seed it is given. The options are held by reference and must outlive
  // the maker.
  sample_maker(const maker_options& o, std::int64_t case_number, std::uint64_t seed)
      : o_(o), base_((case_number - 1) * 100), rng_(seed) {}

  template <typename T>
  void make(std::int64_t first, std::int64_t n, T* out) {
    // The ramp depends only on the element's number, so it comes out the same however the block is
    // cut into chunks. Random values depend on how many were drawn before, so the chunks must be
    // asked for in order and without gaps.
    for (std::int64_t k = 0; k < n; ++k) out[k] = value<T>(base_ + first + k);
  }

  // Random bits come a byte at a time, lowest bit first.
  void make_bits(std::int64_t first, std::int64_t n, std::uint8_t* out) {
    for (std::int64_t k = 0; k < n; ++k) {
      if (o_.samples == sample_kind::random) {
        // A new draw is made only at element numbers that are multiples of 8, and byte_ keeps it
        // between calls. With VMS channels of 12 samples, channel 1 starts at element 12 and goes
        // on with bit 4 of the second draw.
        if ((first + k) % 8 == 0) byte_ = rng_.next();
        out[k] = static_cast<std::uint8_t>((byte_ >> ((first + k) % 8)) & 1u);
      } else {
        // In case 2 the base is 100, so element 2 is 102, a multiple of 3, and gives 1; element 0
        // gives 0.
        out[k] = (base_ + first + k) % 3 == 0 ? 1 : 0;
      }
    }
  }

 private:
  template <typename T>
  T value(std::int64_t v) {
    if (o_.samples == sample_kind::random) return random_value<T>();
    // Floats hold the number itself, exact up to 2^24 and rounded to a nearby float beyond. The
    // other types go on to the next line, where 128 becomes -128 as an 8-bit sample.
    if (std::is_same<T, float>::value) return static_cast<T>(v);
    return static_cast<T>(static_cast<std::uint64_t>(v));  // wrapped, as the low bytes of v
  }

  template <typename T>
  T random_value() {
    // The draw becomes a whole number from -1000000 to 1000000, made signed before the subtraction
    // so that it cannot wrap. Divided by 1024 it lies within 976.5625 of zero, and a float32 holds
    // it exactly.
    if (std::is_same<T, float>::value) {
      // Finite floats of a few decimal digits, as measurements are.
      return static_cast<T>(static_cast<float>(static_cast<std::int32_t>(rng_.next() % 2000001u) - 1000000) / 1024.0f);
    }
    std::uint64_t bits = 0;
    // Takes one draw for each byte of the type, lowest byte first, so a 16-bit sample uses two
    // draws. Changing the number of draws would change all random files.
    for (std::size_t i = 0; i < sizeof(T); ++i) bits |= static_cast<std::uint64_t>(rng_.next() & 0xFFu) << (8 * i);
    return static_cast<T>(bits);
  }

  const maker_options& o_;
  std::int64_t base_;
  xorshift rng_;
  // The draw that make_bits is handing out; only its low eight bits are used.
  std::uint32_t byte_ = 0;
};

// 262144 samples, which is 1 MiB of floats, is the most that a native case holds in memory at a
// time.
constexpr std::int64_t chunk_samples = std::int64_t{1} << 18;

// Names given by the user are returned as they are, since parse has matched their number to the
// channels. Otherwise they are ch1, ch2 and so on: one for an ensemble of more than 64 channels,
// none for a case without channels.
std::vector<std::string> channel_names(const maker_options& o) {
  if (!o.names.empty()) return o.names;
  std::vector<std::string> names;
  for (std::int32_t c = 0; c < (o.channels > 64 ? 1 : o.channels); ++c) names.push_back("ch" + std::to_string(c + 1));
  return names;
}

// Writes the block of a native case through the writer, in chunks.
template <typename T>
write_status write_block(case_writer& w, sample_maker& maker, std::int64_t samples) {
  // The buffer is no larger than the block needs. A block of 600000 samples goes out as 262144,
  // 262144 and 75712; an empty block gets an empty buffer and no pass through the loop.
  std::vector<T> chunk(static_cast<std::size_t>(samples < chunk_samples ? samples : chunk_samples));
  for (std::int64_t first = 0; first < samples; first += chunk_samples) {
    const std::int64_t n = samples - first < chunk_samples ? samples - first : chunk_samples;
    maker.make(first, n, chunk.data());
    const write_status s = w.write_samples(chunk.data(), n);
    if (!s.ok()) return s;
  }
  return {};
}

// The counterpart of write_block for bitmaps. It is separate because the values come from
// make_bits, one byte holding 0 or 1 for each sample.
write_status write_bits(case_writer& w, sample_maker& maker, std::int64_t samples) {
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(samples < chunk_samples ? samples : chunk_samples));
  for (std::int64_t first = 0; first < samples; first += chunk_samples) {
    const std::int64_t n = samples - first < chunk_samples ? samples - first : chunk_samples;
    maker.make_bits(first, n, chunk.data());
    const write_status s = w.write_samples(chunk.data(), n);
    if (!s.ok()) return s;
  }
  return {};
}

// One native case through the case writer. Gives the block's offset.
write_status write_native_case(qvr_output& out, const maker_options& o, const std::string& comment, std::int64_t k,
                               std::int64_t& offset) {
  const std::vector<std::string> names = channel_names(o);
  // The description gets bare pointers to these views and to the range vectors, and the views
  // point into names. All of them must stay alive and unchanged while the writer can still read
  // the description.
  const std::vector<std::string_view> name_views(names.begin(), names.end());
  std::vector<double> mins, maxs;
  for (std::size_t c = 0; c < names.size(); ++c) {
    // The ranges widen with the channel, so each differs from the others: channel 0 has -1 to 2,
    // channel 2 has -3 to 3. An ensemble has one name and so gets one range.
    mins.push_back(-1.0 - static_cast<double>(c));
    maxs.push_back(2.0 + 0.5 * static_cast<double>(c));
  }
  case_description desc;
  desc.version = o.version;
  desc.ndim = o.version == 3 ? 3 : 2;
  desc.nrlzns = o.realisations;
  desc.nchan = o.channels;
  desc.length = o.length;
  desc.format = o.format;
  desc.domain_name = o.domain;
  desc.comment = comment;
  desc.incr = o.increment;
  desc.start = o.start;
  desc.names = name_views.data();
  desc.name_count = name_views.size();
  desc.mins = mins.data();
  desc.maxs = maxs.data();
  desc.range_count = mins.size();
  case_writer w(out);
  // The maker produces values as they are stored, not physical ones, and the writer is told so.
  // For the scaled 16-bit format this means 0 to 65535 and not numbers within the channel's range.
  write_status s = w.begin(desc, sample_values::stored);
  if (!s.ok()) return s;
  // Each case overwrites the caller's offset, which leaves the last case's there at the end.
  offset = w.block_offset();
  // The cast comes first so that the product is formed in 64 bits; 65536 channels of 65536 samples
  // already exceed 32.
  const std::int64_t samples = static_cast<std::int64_t>(o.realisations) * o.channels * o.length;
  sample_maker maker(o, k, o.seed);
  if (o.samples == sample_kind::hole) {
    s = w.write_zeros();
  } else {
    // The format selects the element type, and the type in turn decides how the maker wraps or
    // draws its values. parse lets only the five known formats through, so the default branch is
    // the bitmap.
    switch (o.format) {
      case format_i8: s = write_block<std::int8_t>(w, maker, samples); break;
      case format_i16: s = write_block<std::int16_t>(w, maker, samples); break;
      case format_f32: s = write_block<float>(w, maker, samples); break;
      case format_scaled_u16: s = write_block<std::uint16_t>(w, maker, samples); break;
      default: s = write_bits(w, maker, samples); break;
    }
  }
  // end is called only when the whole block went through; otherwise the first failure is passed
  // on.
  return s.ok() ? w.end() : s;
}

// A text in a fixed VMS field: its bytes, then blanks.
void put_padded(std::vector<unsigned char>& b, const std::string& text, std::size_t width) {
  // A text longer than the field is cut at its width. This matters for comments, whose length
  // parse does not check: a VMS case keeps the first 80 bytes.
  for (std::size_t i = 0; i < width; ++i) b.push_back(i < text.size() ? static_cast<unsigned char>(text[i]) : ' ');
}

// Stores the lowest byte first whatever the machine's own byte order.
void put_le32(std::vector<unsigned char>& b, std::uint32_t v) {
  unsigned char e[4];
  store_le_u32(e, v);
  b.insert(b.end(), e, e + 4);
}

// A VMS case, which the core does not write: the 512-byte header block of
// per-channel arrays, then each channel's run padded with zeros to a
// multiple of 512 bytes. Gives the block's offset.
write_status write_vms_case(qvr_output& out, const maker_options& o, const std::string& comment, std::int64_t k,
                            std::int64_t& offset) {
  const std::vector<std::string> names = channel_names(o);
  const auto n = static_cast<std::size_t>(o.channels);
  // The header holds 8 bytes at the front, 44 for each channel and an 80-byte comment. Nine
  // channels take 484 of the 512 bytes; ten would need 528, which is why parse stops at nine.
  std::vector<unsigned char> block;
  put_le32(block, 1);
  put_le32(block, static_cast<std::uint32_t>(o.channels));
  for (std::size_t c = 0; c < n; ++c) put_le32(block, static_cast<std::uint32_t>(o.length));
  for (std::size_t c = 0; c < n; ++c) put_le32(block, static_cast<std::uint32_t>(o.format));
  for (std::size_t c = 0; c < n; ++c) put_padded(block, o.domain, 8);
  // The floats are stored by their bit pattern, copied into an integer so that put_le32 can fix
  // the byte order.
  std::uint32_t bits = 0;
  std::memcpy(&bits, &o.increment, sizeof bits);
  for (std::size_t c = 0; c < n; ++c) put_le32(block, bits);
  std::memcpy(&bits, &o.start, sizeof bits);
  for (std::size_t c = 0; c < n; ++c) put_le32(block, bits);
  for (std::size_t c = 0; c < n; ++c) put_le32(block, 0);
  for (std::size_t c = 0; c < n; ++c) put_padded(block, c < names.size() ? names[c] : "", 16);
  put_padded(block, comment, 80);
  // Fills the rest of the block with zeros. It would also cut a longer header without notice, so
  // the channel limit in parse has to hold.
  block.resize(512, 0);
  write_status s = out.write_at(out.end(), block.data(), static_cast<std::int64_t>(block.size()));
  if (!s.ok()) return s;
  // The header has just been written at the end, so the end is now where the data starts.
  offset = out.end();

  const std::int64_t size = o.format == format_bitmap ? 1 : element_size(o.format);
  // A bitmap packs eight samples to a byte, with the last byte filled only in part: 12 samples
  // take (12 + 7) / 8 = 2 bytes.
  const std::int64_t run_data = o.format == format_bitmap ? (o.length + 7) / 8 : size * o.length;
  // Rounds up to whole 512-byte blocks: 300 samples of 16 bits are 600 bytes and occupy 1024. A
  // length of zero gives an empty run.
  const std::int64_t run = (run_data + 511) / 512 * 512;
  sample_maker maker(o, k, o.seed);
  // Here a channel's whole run is held in memory, along with its samples before encoding, unlike
  // the chunks of a native case.
  std::vector<unsigned char> bytes(static_cast<std::size_t>(run));
  const sample_encoding stored{o.format, true, 0, 0, 0};
  for (std::int64_t c = 0; c < o.channels; ++c) {
    const std::int64_t at = out.end();
    if (o.samples == sample_kind::hole) {
      // Extends the file by the run without writing to it, and the next channel then starts at the
      // new end.
      s = out.resize(at + run);
      if (!s.ok()) return s;
      continue;
    }
    // The buffer is used again for every channel. Clearing it makes whatever the encoder does not
    // fill, the padding above all, zero.
    std::fill(bytes.begin(), bytes.end(), 0);
    // Elements are numbered on through the channels, so with length 8 channel 1 starts at element
    // 8 of the ramp.
    const std::int64_t first = c * o.length;
    switch (o.format) {
      case format_i8: {
        std::vector<std::int8_t> v(static_cast<std::size_t>(o.length));
        maker.make(first, o.length, v.data());
        encode_elements(stored, v.data(), 1, o.length, bytes.data());
        break;
      }
      case format_f32: {
        std::vector<float> v(static_cast<std::size_t>(o.length));
        maker.make(first, o.length, v.data());
        encode_elements(stored, v.data(), 1, o.length, bytes.data());
        break;
      }
      case format_bitmap: {
        std::vector<std::uint8_t> v(static_cast<std::size_t>(o.length));
        maker.make_bits(first, o.length, v.data());
        encode_bits(v.data(), 1, o.length, 0, bytes.data());
        break;
      }
      // Both 16-bit formats come here, since a ramp wrapped to 16 bits has the same bytes either
      // way: 40000 is read as -25536 by a signed reader. The header still names the format that
      // was asked for.
      default: {
        std::vector<std::uint16_t> v(static_cast<std::size_t>(o.length));
        maker.make(first, o.length, v.data());
        encode_elements(sample_encoding{format_scaled_u16, true, 0, 0, 0}, v.data(), 1, o.length, bytes.data());
        break;
      }
    }
    s = out.write_at(at, bytes.data(), run);
    if (!s.ok()) return s;
  }
  return {};
}

// The sample file of three cases that the README's first command indexes.
write_status write_sample_file(qvr_output& out, std::int64_t& offset) {
  // The three cases use different formats, and the second is of version 3. Fields not set here
  // keep the defaults of case_description. As in the writers above, the descriptions only point at
  // the local arrays.
  case_description sines;
  const std::string_view sine_names[] = {"sin", "cos"};
  const double unit_lo[] = {-1.0, -1.0};
  const double unit_hi[] = {1.0, 1.0};
  sines.nchan = 2;
  sines.length = 16;
  sines.format = format_i16;
  sines.domain_name = "time";
  sines.incr = 0.125f;
  sines.comment = "sine and cosine";
  sines.names = sine_names;
  sines.name_count = 2;
  sines.mins = unit_lo;
  sines.maxs = unit_hi;
  sines.range_count = 2;
  std::vector<std::int16_t> i16;
  // All 16 sines come first and then all 16 cosines, scaled so that 1.0 becomes 32767. Steps of
  // 0.4 end at 6.0, just short of a full turn.
  for (int c = 0; c < 2; ++c)
    for (int s = 0; s < 16; ++s)
      i16.push_back(static_cast<std::int16_t>(std::lround(32767.0 * (c == 0 ? std::sin(s * 0.4) : std::cos(s * 0.4)))));
  write_status s = write_case(out, sines, sample_rows<std::int16_t>{i16.data(), 16, 1, 16, 0});
  if (!s.ok()) return s;

  case_description runs;
  const std::string_view gain[] = {"gain"};
  const double runs_lo[] = {0.0};
  const double runs_hi[] = {12.0};
  runs.version = 3;
  runs.ndim = 3;
  runs.nrlzns = 3;
  runs.nchan = 1;
  runs.length = 4;
  runs.format = format_f32;
  runs.domain_name = "frequency";
  runs.incr = 2.5f;
  runs.start = 10.0f;
  runs.comment = "three runs";
  runs.names = gain;
  runs.name_count = 1;
  runs.mins = runs_lo;
  runs.maxs = runs_hi;
  runs.range_count = 1;
  std::vector<float> f32;
  // The values run on through the realisations in steps of 0.5, so the third holds 4.0 to 5.5,
  // inside the range of 0 to 12 given above.
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 4; ++k) f32.push_back(static_cast<float>(r * 4 + k) * 0.5f);
  s = write_case(out, runs, sample_rows<float>{f32.data(), 4, 1, 4, 4});
  if (!s.ok()) return s;

  case_description bits;
  const std::string_view relay[] = {"relay"};
  const double zero[] = {0.0};
  bits.nchan = 1;
  bits.length = 12;
  bits.format = format_bitmap;
  bits.domain_name = "step";
  bits.comment = "switch states";
  bits.names = relay;
  bits.name_count = 1;
  bits.mins = zero;
  bits.maxs = zero;
  bits.range_count = 1;
  // The first sample is the lowest bit: ones at positions 0, 2, 5 and 7 make 1 + 4 + 32 + 128 =
  // 0xa5. The last four samples fill only the low half of the second byte.
  const std::uint8_t states[] = {1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1};  // the bytes a5 0f
  // Uses the writer step by step, because the block's offset is asked for between the header and
  // the samples.
  case_writer w(out);
  s = w.begin(bits);
  if (!s.ok()) return s;
  offset = w.block_offset();
  s = w.write_samples(states, 12);
  return s.ok() ? w.end() : s;
}

// The long options; codes beyond every character for the long-only ones.
enum long_only : int {
  opt_samples = 256,
  opt_comment,
  opt_offset,
  opt_channel_names,
  opt_domain,
  opt_increment,
  opt_start,
  opt_seed
};

// A long option with a short form returns the same letter, so one branch in parse serves both. The
// entry of nulls marks the end for getopt_long, and option_fault has to step over it.
constexpr option long_options[] = {
    {"header-version", required_argument, nullptr, 'V'},
    {"format", required_argument, nullptr, 'F'},
    {"cases", required_argument, nullptr, 'c'},
    {"length", required_argument, nullptr, 'l'},
    {"channels", required_argument, nullptr, 'C'},
    {"realisations", required_argument, nullptr, 'r'},
    {"samples", required_argument, nullptr, opt_samples},
    {"comment", required_argument, nullptr, opt_comment},
    {"channel-names", required_argument, nullptr, opt_channel_names},
    {"domain", required_argument, nullptr, opt_domain},
    {"increment", required_argument, nullptr, opt_increment},
    {"start", required_argument, nullptr, opt_start},
    {"seed", required_argument, nullptr, opt_seed},
    {"append", no_argument, nullptr, 'a'},
    {"offset", no_argument, nullptr, opt_offset},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

// What getopt_long refused in `arg` (opterr is off: the words are ours).
std::string option_fault(const std::string& arg) {
  // Drops a value given with =, so "--fo=3" is reported as "--fo".
  const std::string spelled = arg.substr(0, arg.find('='));
  // optopt is 0 when a long option was not recognised or was ambiguous. Otherwise it holds the
  // code of the option at fault, or the unknown short letter.
  if (optopt != 0) {
    // An option's code: a long option given a value it does not take.
    for (const option& o : long_options)
      if (o.name != nullptr && o.val == optopt && arg.compare(0, 2, "--") == 0) return spelled + " takes no value";
    return "unknown option -" + std::string(1, static_cast<char>(optopt));
  }
  // Counts the long options that begin with what was typed, since getopt_long accepts unique
  // beginnings. "--c" fits cases, comment, channels and channel-names and is ambiguous; no match
  // at all means unknown.
  int matches = 0;
  for (const option& o : long_options)
    if (o.name != nullptr && std::string(o.name).compare(0, spelled.size() - 2, spelled, 2) == 0) ++matches;
  return (matches > 1 ? "ambiguous option " : "unknown option ") + spelled;
}

constexpr std::int64_t i32_max = std::numeric_limits<std::int32_t>::max();

// Reads the command line into `o`; an exit status when the run ends here.
bool parse(int argc, char** argv, maker_options& o, int& status) {
  std::vector<std::string> operands;
  opterr = 0;
  for (;;) {
    // The leading - makes getopt_long return file names in place, as code 1, so options may also
    // follow the file name. The colon makes a missing value come back as ':' and not as an unknown
    // option.
    const int code = getopt_long(argc, argv, "-:V:F:c:l:C:r:ah", long_options, nullptr);
    if (code == -1) break;
    std::int64_t n = 0;
    const std::string value = optarg != nullptr ? optarg : "";
    // Puts the number into n, or reports the range and sets the status. It reads optarg directly
    // and so may be used only for options that require a value.
    const auto number = [&](std::int64_t low, std::int64_t high, const char* what) {
      if (to_number(optarg, low, high, n)) return true;
      status = usage_error(std::string(what) + " " + value + ": not a number from " + std::to_string(low) + " to " +
                           std::to_string(high));
      return false;
    };
    // Any option ends the three-case sample, even --append or --offset alone; a file name does
    // not. "--offset FILE" therefore writes one default case.
    if (code != 1) o.sample_file = false;
    switch (code) {
      case 1: operands.push_back(value); break;
      case 'V':
        if (!number(1, 3, "--header-version")) return false;
        o.version = static_cast<std::int32_t>(n);
        break;
      case 'F':
        if (!number(-2, 4, "--format")) return false;
        // The range check above still lets 0 and 3 through, which are not formats.
        if (!is_sample_format(static_cast<std::int32_t>(n))) {
          status = usage_error("--format " + value + ": the formats are 1, 2, 4, -2 and -1");
          return false;
        }
        o.format = static_cast<std::int32_t>(n);
        break;
      case 'c':
        if (!number(0, i32_max, "--cases")) return false;
        o.cases = n;
        break;
      case 'l':
        if (!number(0, i32_max, "--length")) return false;
        o.length = static_cast<std::int32_t>(n);
        break;
      case 'C':
        if (!number(0, i32_max, "--channels")) return false;
        o.channels = static_cast<std::int32_t>(n);
        break;
      case 'r':
        if (!number(0, i32_max, "--realisations")) return false;
        o.realisations = static_cast<std::int32_t>(n);
        o.realisations_given = true;
        break;
      case opt_samples:
        if (value == "ramp") {
          o.samples = sample_kind::ramp;
        } else if (value == "random") {
          o.samples = sample_kind::random;
        } else if (value == "hole") {
          o.samples = sample_kind::hole;
        } else {
          status = usage_error("--samples " + value + ": the kinds are ramp, random and hole");
          return false;
        }
        break;
      case opt_comment: o.comment = value; break;
      case opt_channel_names: {
        // A repeated option replaces the earlier list instead of adding to it. Empty names count:
        // "a,,b" gives three, and an empty value gives one.
        o.names.clear();
        for (std::size_t at = 0;;) {
          const std::size_t comma = value.find(',', at);
          o.names.push_back(value.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
          if (comma == std::string::npos) break;
          at = comma + 1;
        }
        break;
      }
      case opt_domain: o.domain = value; break;
      case opt_increment:
      case opt_start:
        if (!to_float(optarg, code == opt_increment ? o.increment : o.start)) {
          status = usage_error(std::string(code == opt_increment ? "--increment " : "--start ") + value +
                               ": not a finite number that a float32 holds");
          return false;
        }
        break;
      case opt_seed: {
        if (!number(0, std::numeric_limits<std::int64_t>::max(), "--seed")) return false;
        o.seed = static_cast<std::uint64_t>(n);
        break;
      }
      case 'a': o.append = true; break;
      case opt_offset: o.print_offset = true; break;
      case 'h':
        std::fputs(usage_text, stdout);
        // The flush shows whether the help really went out, for instance to a full disk, and the
        // exit status says so.
        status = std::fflush(stdout) == 0 ? exit_written : exit_failed;
        return false;
      // A value can be missing only when the option is the last word, so that word is the one to
      // name.
      case ':': status = usage_error(std::string(argv[argc - 1]) + " needs a value"); return false;
      default: status = usage_error(option_fault(argv[optind - 1])); return false;
    }
  }
  // After a "--" getopt_long stops and returns no more words, so the rest are collected here.
  for (int i = optind; i < argc; ++i) operands.emplace_back(argv[i]);

  if (operands.size() != 1) {
    status = usage_error(operands.empty() ? "no output file" : "one output file at a time");
    return false;
  }
  // "--help" as a file name is a mistake far more often than a wish.
  if (operands[0].empty() || operands[0][0] == '-') {
    status = usage_error(operands[0].empty() ? "no output file"
                                             : operands[0] + " looks like an option: write ./" + operands[0] +
                                                   " for a file of that name");
    return false;
  }
  o.file = operands[0];
  // The checks that compare options wait until all have been read, so "-r 3 -V 3" works in either
  // order.
  if (o.version != 3 && o.realisations_given && o.realisations != 1) {
    status = usage_error("--realisations: only header version 3 has realisations");
    return false;
  }
  if (o.version == 1 && (o.channels < 1 || o.channels > 9)) {
    status = usage_error("--channels " + std::to_string(o.channels) + ": a VMS header holds 1 to 9 channels");
    return false;
  }
  // Counts the names that the header stores: one for an ensemble, otherwise one for each channel.
  // Giving no names is always accepted, and channel_names then makes them.
  const std::size_t stored = static_cast<std::size_t>(o.channels > 64 ? 1 : o.channels);
  if (!o.names.empty() && o.names.size() != stored) {
    status = usage_error("--channel-names: " + std::to_string(o.names.size()) + " names for " + std::to_string(stored) +
                         (o.channels > 64 ? " name of an ensemble" : " channels"));
    return false;
  }
  // For a VMS file the limit is the full width of the fixed field, which put_padded would
  // otherwise cut without notice. The domain is checked the same way below.
  const std::size_t name_limit = o.version == 1 ? 16 : 79;
  for (const std::string& name : o.names)
    if (name.size() > name_limit) {
      status = usage_error("--channel-names: " + name + " is longer than a channel name holds (" +
                           std::to_string(name_limit) + " bytes)");
      return false;
    }
  if (o.domain.size() > (o.version == 1 ? 8u : 63u)) {
    status = usage_error("--domain " + o.domain + ": longer than a domain name holds");
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  maker_options o;
  int status = exit_written;
  // This covers the help as well as mistakes: parse has printed what was needed and set the
  // status.
  if (!parse(argc, argv, o, status)) return status;

  struct stat st;
  // Appending needs an existing file, and asking first gives the system's own reason when it is
  // absent. errno must be read before another call changes it.
  if (o.append && stat(o.file.c_str(), &st) != 0) {
    std::fprintf(stderr, "make_sample_qvr: %s: %s\n", o.file.c_str(), std::strerror(errno));
    return exit_failed;
  }
  qvr_output out;
  write_status s = out.open(o.file.c_str(), o.append ? output_mode::append : output_mode::create);
  std::int64_t offset = 0;
  if (s.ok() && o.sample_file) {
    s = write_sample_file(out, offset);
  } else if (s.ok()) {
    // The comments have a generator of their own, so using %r does not alter the samples. It lives
    // outside the loop, which lets its numbers go on from case to case.
    xorshift comments(o.seed);
    // Stops at the first case that fails. With no cases the loop does nothing, and the commit
    // below produces the empty file.
    for (std::int64_t k = 1; k <= o.cases && s.ok(); ++k) {
      const std::string comment = comment_for(o.comment, k, o.cases, comments);
      s = o.version == 1 ? write_vms_case(out, o, comment, k, offset) : write_native_case(out, o, comment, k, offset);
    }
  }
  // Reached only when every case was written; after a failure nothing is committed.
  if (s.ok()) s = out.commit();
  if (!s.ok()) {
    char why[512];
    describe_write_status(s, 1, why, sizeof why);
    std::fprintf(stderr, "make_sample_qvr: %s: %s\n", o.file.c_str(), why);
    // A fault of the file, or an append to something that is not QVR, gives 1. Other refusals come
    // from what was asked for and count as a wrong command line.
    return s.fault == write_fault::append_not_qvr || is_file_fault(s.fault) ? exit_failed : exit_usage;
  }
  // Printed only after the commit, so the number refers to a finished file. It stays 0 when no
  // case was written.
  if (o.print_offset) std::printf("data_offset=%" PRId64 "\n", offset);
  return exit_written;
}
