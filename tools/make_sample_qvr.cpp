// make_sample_qvr: writes QVR files to try readers with, for users, the
// tests and the bench alike. Headers come from the tests' own encoder
// (tests/support/qvr_fixture), which is written from the file layout and not
// from the module's writer; data blocks are written here, in chunks, so that
// a file of gigabytes costs no more memory than a small one.
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "qvr_fixture.h"

namespace {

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
    "      --comment TEXT      each case's comment; %k is its number, %n the\n"
    "                          count, %r a pseudo-random number below 1000, %% a %\n"
    "                          (default \"case %k of %n\")\n"
    "  -a, --append            add the cases to the end of FILE, which must exist\n"
    "      --offset            print data_offset=N, the byte where the last\n"
    "                          case's data block starts\n"
    "  -h, --help              show this help and exit\n"
    "\n"
    "Channel c (from 0) is named ch<c+1>, with the range -1 - c to 2 + c/2; the\n"
    "domain is time, from 0 in steps of 0.001. The layout of what is written is\n"
    "described in docs/qvr-format.md.\n"
    "\n"
    "Exit status: 0 written, 1 the file could not be written, 2 a wrong command\n"
    "line (nothing is written).\n";

constexpr int exit_written = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

enum class sample_kind { ramp, random, hole };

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
  bool append = false;
  bool print_offset = false;
  std::string file;
};

// The bench's generator, kept so that its data are what they were.
struct xorshift {
  std::uint64_t s = 0x9e3779b97f4a7c15ull;
  std::uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<std::uint32_t>(s >> 16);
  }
};

int usage_error(const std::string& why) {
  std::fprintf(stderr, "make_sample_qvr: %s (make_sample_qvr --help lists the options)\n", why.c_str());
  return exit_usage;
}

bool to_number(const char* text, std::int64_t low, std::int64_t high, std::int64_t& out) {
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
  out = v;
  return true;
}

// Element size in bytes of a format; 0 for a code that is none of the five.
std::int64_t element_bytes(std::int32_t format) {
  switch (format) {
    case 1:
    case -1: return 1;
    case 2:
    case -2: return 2;
    case 4: return 4;
    default: return 0;
  }
}

// Bytes of the samples of one run: a native block, or a VMS channel.
std::int64_t block_bytes(std::int32_t format, std::int64_t samples) {
  return format == -1 ? (samples + 7) / 8 : element_bytes(format) * samples;
}

std::string comment_for(const std::string& pattern, std::int64_t k, std::int64_t count, xorshift& rng) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      out += pattern[i];
      continue;
    }
    switch (pattern[++i]) {
      case 'k': out += std::to_string(k); break;
      case 'n': out += std::to_string(count); break;
      case 'r': out += std::to_string(rng.next() % 1000u); break;
      case '%': out += '%'; break;
      default:
        out += '%';
        out += pattern[i];
        break;
    }
  }
  return out;
}

class output_file {
 public:
  output_file(const std::string& name, bool append) : name_(name) {
    f_ = std::fopen(name.c_str(), append ? "r+b" : "wb");
    if (f_ != nullptr && append) std::fseek(f_, 0, SEEK_END);
    if (f_ != nullptr) std::setvbuf(f_, nullptr, _IOFBF, std::size_t{1} << 20);
  }
  ~output_file() {
    if (f_ != nullptr) std::fclose(f_);
  }
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;

  bool open() const { return f_ != nullptr; }
  void write(const fixture::bytes& b) { write(b.str().data(), b.size()); }
  void write(const void* data, std::size_t n) {
    if (ok_ && n > 0 && std::fwrite(data, 1, n, f_) != n) ok_ = false;
  }
  std::int64_t position() const { return static_cast<std::int64_t>(ftello(f_)); }
  // Leaves `n` bytes unwritten: the file grows around a hole.
  void skip(std::int64_t n) {
    if (!ok_ || n == 0) return;
    const std::int64_t end = position() + n;
    if (std::fflush(f_) != 0 || ftruncate(fileno(f_), static_cast<off_t>(end)) != 0 ||
        fseeko(f_, static_cast<off_t>(end), SEEK_SET) != 0)
      ok_ = false;
  }
  bool close() {
    const bool closed = std::fclose(f_) == 0;
    f_ = nullptr;
    return ok_ && closed;
  }

 private:
  std::string name_;
  std::FILE* f_ = nullptr;
  bool ok_ = true;
};

// Writes `samples` samples of one run, element `first` on of the case's
// order, in chunks.
class sample_writer {
 public:
  sample_writer(output_file& out, const maker_options& o, std::int64_t case_number)
      : out_(out), o_(o), base_((case_number - 1) * 100) {}

  void run(std::int64_t first, std::int64_t samples) {
    if (o_.samples == sample_kind::hole) {
      out_.skip(block_bytes(o_.format, samples));
      return;
    }
    if (o_.format == -1) {
      bitmap(first, samples);
      return;
    }
    const std::int64_t size = element_bytes(o_.format);
    for (std::int64_t k = 0; k < samples; ++k) {
      unsigned char* e = room(static_cast<std::size_t>(size));
      if (o_.samples == sample_kind::random) {
        random_element(e, size);
        continue;
      }
      const std::int64_t v = base_ + first + k;
      if (o_.format == 4) {
        fixture::bytes b;
        b.f32(static_cast<float>(v));
        std::memcpy(e, b.str().data(), 4);
      } else {
        for (std::int64_t i = 0; i < size; ++i)
          e[i] = static_cast<unsigned char>(static_cast<std::uint64_t>(v) >> (8 * i));
      }
    }
    flush();
  }

 private:
  void bitmap(std::int64_t first, std::int64_t samples) {
    for (std::int64_t byte = 0; byte < (samples + 7) / 8; ++byte) {
      unsigned char* e = room(1);
      if (o_.samples == sample_kind::random) {
        *e = static_cast<unsigned char>(rng_.next());
        continue;
      }
      *e = 0;
      for (std::int64_t bit = 0; bit < 8 && 8 * byte + bit < samples; ++bit)
        if ((base_ + first + 8 * byte + bit) % 3 == 0) *e = static_cast<unsigned char>(*e | (1u << bit));
    }
    flush();
  }

  void random_element(unsigned char* e, std::int64_t size) {
    if (o_.format == 4) {
      // Finite floats of a few decimal digits, as measurements are.
      fixture::bytes b;
      b.f32(static_cast<float>(static_cast<std::int32_t>(rng_.next() % 2000001u) - 1000000) / 1024.0f);
      std::memcpy(e, b.str().data(), 4);
      return;
    }
    for (std::int64_t i = 0; i < size; ++i) e[i] = static_cast<unsigned char>(rng_.next());
  }

  unsigned char* room(std::size_t n) {
    if (used_ + n > chunk_.size()) flush();
    unsigned char* at = chunk_.data() + used_;
    used_ += n;
    return at;
  }
  void flush() {
    out_.write(chunk_.data(), used_);
    used_ = 0;
  }

  output_file& out_;
  const maker_options& o_;
  std::int64_t base_;
  xorshift rng_;
  std::vector<unsigned char> chunk_ = std::vector<unsigned char>(std::size_t{1} << 20);
  std::size_t used_ = 0;
};

std::vector<std::string> channel_names(std::int32_t channels) {
  std::vector<std::string> names;
  for (std::int32_t c = 0; c < (channels > 64 ? 1 : channels); ++c) names.push_back("ch" + std::to_string(c + 1));
  return names;
}

// One case: its header, then its data block. Gives the block's offset.
std::int64_t write_case(output_file& out, const maker_options& o, std::int64_t k, xorshift& comments) {
  const std::string comment = comment_for(o.comment, k, o.cases, comments);
  // What both layouts hold alike.
  const auto describe = [&](auto& h) {
    h.nchan = o.channels;
    h.length = o.length;
    h.format = o.format;
    h.domain_name = "time";
    h.incr = 0.001f;
    h.start = 0.0f;
    h.comment = comment;
    h.names = channel_names(o.channels);
  };
  if (o.version == 1) {
    fixture::vms_header h;
    describe(h);
    out.write(fixture::encode(h));
    const std::int64_t offset = out.position();
    // Each channel's run, then zero filler up to a multiple of 512 bytes.
    sample_writer samples(out, o, k);
    const std::int64_t run_bytes = block_bytes(o.format, o.length);
    const std::int64_t filler = (512 - run_bytes % 512) % 512;
    const std::vector<unsigned char> zeros(512, 0);
    for (std::int32_t c = 0; c < o.channels; ++c) {
      samples.run(static_cast<std::int64_t>(c) * o.length, o.length);
      if (o.samples == sample_kind::hole)
        out.skip(filler);
      else
        out.write(zeros.data(), static_cast<std::size_t>(filler));
    }
    return offset;
  }
  fixture::native_header h;
  h.version = o.version;
  h.ndim = o.version == 3 ? 3 : 2;
  h.nrlzns = o.realisations;
  describe(h);
  for (std::size_t c = 0; c < h.names.size(); ++c) {
    h.mins.push_back(-1.0 - static_cast<double>(c));
    h.maxs.push_back(2.0 + 0.5 * static_cast<double>(c));
  }
  out.write(fixture::encode(h));
  const std::int64_t offset = out.position();
  sample_writer(out, o, k).run(0, static_cast<std::int64_t>(o.realisations) * o.channels * o.length);
  return offset;
}

// The sample file of three cases that the README's first command indexes.
std::int64_t write_sample_file(output_file& out) {
  fixture::native_header sines;
  sines.nchan = 2;
  sines.length = 16;
  sines.format = 2;
  sines.domain_name = "time";
  sines.incr = 0.125f;
  sines.comment = "sine and cosine";
  sines.names = {"sin", "cos"};
  sines.mins = {-1.0, -1.0};
  sines.maxs = {1.0, 1.0};
  std::vector<std::int16_t> i16;
  for (int c = 0; c < 2; ++c)
    for (int s = 0; s < 16; ++s)
      i16.push_back(static_cast<std::int16_t>(std::lround(32767.0 * (c == 0 ? std::sin(s * 0.4) : std::cos(s * 0.4)))));
  out.write(fixture::native_case(sines, fixture::i16_samples(i16)));

  fixture::native_header runs;
  runs.version = 3;
  runs.ndim = 3;
  runs.nrlzns = 3;
  runs.length = 4;
  runs.format = 4;
  runs.domain_name = "frequency";
  runs.incr = 2.5f;
  runs.start = 10.0f;
  runs.comment = "three runs";
  runs.names = {"gain"};
  runs.mins = {0.0};
  runs.maxs = {12.0};
  std::vector<float> f32;
  for (int r = 0; r < 3; ++r)
    for (int s = 0; s < 4; ++s) f32.push_back(static_cast<float>(r * 4 + s) * 0.5f);
  out.write(fixture::native_case(runs, fixture::f32_samples(f32)));

  fixture::native_header bits;
  bits.length = 12;
  bits.format = -1;
  bits.domain_name = "step";
  bits.comment = "switch states";
  bits.names = {"relay"};
  out.write(fixture::encode(bits));
  const std::int64_t offset = out.position();
  out.write(fixture::bytes().u8(0xA5).u8(0x0F));
  return offset;
}

// The long options; codes beyond every character for the long-only ones.
enum long_only : int { opt_samples = 256, opt_comment, opt_offset };

constexpr option long_options[] = {
    {"header-version", required_argument, nullptr, 'V'},
    {"format", required_argument, nullptr, 'F'},
    {"cases", required_argument, nullptr, 'c'},
    {"length", required_argument, nullptr, 'l'},
    {"channels", required_argument, nullptr, 'C'},
    {"realisations", required_argument, nullptr, 'r'},
    {"samples", required_argument, nullptr, opt_samples},
    {"comment", required_argument, nullptr, opt_comment},
    {"append", no_argument, nullptr, 'a'},
    {"offset", no_argument, nullptr, opt_offset},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

// What getopt_long refused in `arg` (opterr is off: the words are ours).
std::string option_fault(const std::string& arg) {
  const std::string spelled = arg.substr(0, arg.find('='));
  if (optopt != 0) {
    // An option's code: a long option given a value it does not take.
    for (const option& o : long_options)
      if (o.name != nullptr && o.val == optopt && arg.compare(0, 2, "--") == 0) return spelled + " takes no value";
    return "unknown option -" + std::string(1, static_cast<char>(optopt));
  }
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
    const int code = getopt_long(argc, argv, "-:V:F:c:l:C:r:ah", long_options, nullptr);
    if (code == -1) break;
    std::int64_t n = 0;
    const std::string value = optarg != nullptr ? optarg : "";
    const auto number = [&](std::int64_t low, std::int64_t high, const char* what) {
      if (to_number(optarg, low, high, n)) return true;
      status = usage_error(std::string(what) + " " + value + ": not a number from " + std::to_string(low) + " to " +
                           std::to_string(high));
      return false;
    };
    if (code != 1) o.sample_file = false;
    switch (code) {
      case 1: operands.push_back(value); break;
      case 'V':
        if (!number(1, 3, "--header-version")) return false;
        o.version = static_cast<std::int32_t>(n);
        break;
      case 'F':
        if (!number(-2, 4, "--format")) return false;
        if (element_bytes(static_cast<std::int32_t>(n)) == 0) {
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
      case 'a': o.append = true; break;
      case opt_offset: o.print_offset = true; break;
      case 'h':
        std::fputs(usage_text, stdout);
        status = std::fflush(stdout) == 0 ? exit_written : exit_failed;
        return false;
      case ':': status = usage_error(std::string(argv[argc - 1]) + " needs a value"); return false;
      default: status = usage_error(option_fault(argv[optind - 1])); return false;
    }
  }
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
  if (o.version != 3 && o.realisations_given && o.realisations != 1) {
    status = usage_error("--realisations: only header version 3 has realisations");
    return false;
  }
  if (o.version == 1 && (o.channels < 1 || o.channels > 9)) {
    status = usage_error("--channels " + std::to_string(o.channels) + ": a VMS header holds 1 to 9 channels");
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  maker_options o;
  int status = exit_written;
  if (!parse(argc, argv, o, status)) return status;

  output_file out(o.file, o.append);
  if (!out.open()) {
    std::fprintf(stderr, "make_sample_qvr: %s: %s\n", o.file.c_str(), std::strerror(errno));
    return exit_failed;
  }
  std::int64_t offset = 0;
  if (o.sample_file) {
    offset = write_sample_file(out);
  } else {
    xorshift comments;
    for (std::int64_t k = 1; k <= o.cases; ++k) offset = write_case(out, o, k, comments);
  }
  if (!out.close()) {
    std::fprintf(stderr, "make_sample_qvr: %s: could not be written\n", o.file.c_str());
    return exit_failed;
  }
  if (o.print_offset) std::printf("data_offset=%" PRId64 "\n", offset);
  return exit_written;
}
