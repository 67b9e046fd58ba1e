// The QVR file a run reads: opened as the module opens it, or a stream
// given open. A conversion reads it more than once (the index, then the
// data), so it must be able to seek; a listing reads it once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class input_file {
 public:
  input_file() = default;
  ~input_file();
  input_file(const input_file&) = delete;
  input_file& operator=(const input_file&) = delete;

  // False with the system's reason when the file cannot be opened, cannot
  // be read (a folder) or cannot seek (a pipe).
  bool open(const std::string& name, std::string& reason);

  // A stream opened elsewhere, read from where it stands; closed at the end
  // only when `owned`.
  void adopt(std::FILE* stream, bool owned);

  // The stream itself, not a copy: a cursor holds it by reference.
  std::FILE* const& stream() const { return stream_; }

  // The file's size now, or -1 when the system cannot tell.
  std::int64_t size() const;

  // Back to the first header, for the next pass.
  bool rewind();

 private:
  std::FILE* stream_ = nullptr;
  bool owned_ = true;
};
