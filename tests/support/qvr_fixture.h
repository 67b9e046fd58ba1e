// Building QVR files byte by byte for tests, independently of the module's
// own writer, and temporary files to hold them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

// Little-endian bytes, appended field by field.
class bytes {
 public:
  bytes& i32(std::int32_t v);
  bytes& u16(std::uint16_t v);
  bytes& i16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
  bytes& i8(std::int8_t v) { return u8(static_cast<std::uint8_t>(v)); }
  bytes& u8(std::uint8_t v);
  bytes& f32(float v);
  bytes& f64(double v);
  bytes& raw(const std::string& s);
  bytes& counted(const std::string& s);  // 32-bit count, then the characters
  bytes& fill(std::size_t n, char c);
  bytes& append(const bytes& other);
  const std::string& str() const { return data_; }
  std::size_t size() const { return data_.size(); }

 private:
  std::string data_;
};

// A native header (version 2 or 3) as a test describes it. Per-channel
// lists shorter than the stored-channel count are padded with empty names
// and zero ranges.
struct native_header {
  std::int32_t version = 2;
  std::int32_t ndim = 2;
  std::int32_t nrlzns = 1;
  std::int32_t nchan = 1;
  std::int32_t length = 0;
  std::int32_t format = 2;
  std::string domain_name;
  float incr = 1.0f;
  float start = 0.0f;
  std::string comment;
  std::vector<std::string> names;
  std::vector<double> mins;
  std::vector<double> maxs;
};

bytes encode(const native_header& h);

// A version-1 (VMS) 512-byte header block. Every channel gets the same
// length, format, domain entries; names per channel.
struct vms_header {
  std::int32_t nchan = 1;
  std::int32_t length = 0;
  std::int32_t format = 2;
  std::string domain_name;  // 8 bytes, padded with blanks
  float incr = 1.0f;
  float start = 0.0f;
  std::vector<std::string> names;  // 16 bytes each, padded with blanks
  std::string comment;             // 80 bytes, padded with blanks
};

bytes encode(const vms_header& h);

// One channel's run in the data block of a VMS case: its samples, then
// `filler` bytes up to the next multiple of 512 bytes (none when the
// samples end on one).
bytes vms_run(const bytes& samples, char filler = '\0');

// Samples of a native block.
bytes i16_samples(const std::vector<std::int16_t>& v);
bytes f32_samples(const std::vector<float>& v);

// A case: header then data.
bytes native_case(const native_header& h, const bytes& data);
// A native case with `samples` zero elements of its format.
bytes native_case_zeros(const native_header& h);

// A file that is removed when this goes out of scope.
class temp_file {
 public:
  explicit temp_file(const std::string& contents);
  explicit temp_file(const bytes& b) : temp_file(b.str()) {}
  ~temp_file();
  temp_file(const temp_file&) = delete;
  temp_file& operator=(const temp_file&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Whether this process reads a file whose permissions grant no one anything:
// root does, through CAP_DAC_OVERRIDE or CAP_DAC_READ_SEARCH, unless those
// are dropped. Tests of unreadable files need a process that does not.
bool permissions_ignored();

}  // namespace fixture
