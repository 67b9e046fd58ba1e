// The catalogue of an archive: every case header of many files, walked with
// the same cursor as the module's index, on several threads with the GIL
// released. Nothing here reads samples; a case whose block the file cannot
// hold whole is told by the block's length against the file's size.
//
// The result goes to Python as columns (numpy arrays of numbers, lists of
// texts), not as one object per row: an archive of a million cases would
// otherwise spend more time making row objects than walking its files.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

#include "case_cursor.h"
#include "case_data.h"
#include "case_sizes.h"
#include "file_io.h"
#include "header_report.h"
#include "release_texts.h"
#include "text_sink.h"

namespace py = pybind11;

namespace {

struct case_row {
  std::uint32_t file;
  std::int64_t number;     // 0: the file has no case to show (unreadable, empty)
  bool has_header;         // false: the fields below mean nothing, only the status does
  std::int32_t version, format, length, channels, realisations;
  float increment, start;
  std::int64_t offset, bytes;
  std::int32_t stored_names;
  std::string comment, domain_name, channel_names;  // names joined by '\0'
  std::string status;
};

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// One scanning buffer per file: headers are small and close together, so a
// large buffer turns a file's thousands of header reads into a few reads.
constexpr std::size_t scan_buffer_bytes = std::size_t{64} << 10;

void scan_file(const std::string& path, std::uint32_t index, qvr_release release, std::vector<case_row>& rows,
               std::vector<char>& buffer) {
  const release_texts& texts = texts_for(release);
  case_row bare{};
  bare.file = index;
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) {
    bare.status = trimmed(texts.opening_file) + " (" + std::strerror(errno) + ")";
    rows.push_back(std::move(bare));
    return;
  }
  prepare_for_scanning(stream, buffer.data(), buffer.size());
  struct stat info {};
  const std::int64_t size = fstat(fileno(stream), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;

  qvr_case_cursor cursor(stream, release);
  std::size_t cases = 0;
  for (;;) {
    const case_step step = cursor.next();
    if (step == case_step::end_of_file) {
      if (std::ferror(stream) != 0) {
        bare.number = cases == 0 ? 0 : cursor.case_number();
        bare.status = trimmed(texts.error_reading_file) + " (" + std::strerror(errno) + ")";
        rows.push_back(std::move(bare));
      } else if (cases == 0) {
        bare.status = "quivload: no QVR case in the file";
        rows.push_back(std::move(bare));
      }
      break;
    }
    case_row row{};
    row.file = index;
    row.number = cursor.case_number();
    if (step == case_step::header_rejected) {
      report_header_status(cursor.rejection(), cursor.record(), release, collecting_sink<std::string>{row.status});
      row.status = trimmed(row.status);
      rows.push_back(std::move(row));
      break;
    }
    const qvr_details& d = cursor.record();
    row.has_header = true;
    row.version = d.version;
    row.format = d.format;
    row.length = d.length;
    row.channels = d.nchan;
    row.realisations = d.nrlzns;
    row.increment = d.incr;
    row.start = d.start;
    row.comment = d.comment;
    row.domain_name = d.domain_name;
    const std::int32_t stored = stored_channel_count(d.nchan);
    row.stored_names = stored;
    for (std::int32_t c = 0; c < stored; ++c) {
      if (c > 0) row.channel_names.push_back('\0');
      row.channel_names += d.chan_name[c];
    }
    row.offset = cursor.block_offset();
    row.bytes = stored_block_bytes(d);
    ++cases;
    if (step == case_step::vms_format_not_carried) {
      const char* refusal = vms_format_refusal(d.format, release);
      row.status = refusal != nullptr ? trimmed(refusal) : std::string();
      row.bytes = 0;
      rows.push_back(std::move(row));
      break;
    }
    const std::int64_t remaining = size >= 0 && row.offset >= 0 ? size - row.offset : -1;
    const case_read_result expected = expected_read(d, remaining < 0 && size >= 0 ? 0 : remaining);
    if (expected.short_read()) {
      row.status = trimmed(texts.short_read) + " (" + std::to_string(expected.elements_read) + " of " +
                   std::to_string(expected.elements_wanted) + " stored values in the file)";
    }
    rows.push_back(std::move(row));
  }
  std::fclose(stream);
}

qvr_release release_named(const std::string& name) {
  if (name == "V05-05") return qvr_release::v05_05;
  if (name == "V05-04") return qvr_release::v05_04;
  throw py::value_error("release must be \"V05-05\" or \"V05-04\", not \"" + name + "\"");
}

// Texts repeat across an archive (one comment for a whole run, the same
// channel names in every case): each distinct one becomes one Python object,
// and each row only its number among them, as pandas' Categorical holds it.
class text_pool {
 public:
  std::int32_t code(const std::string& text) {
    auto found = codes_.find(text);
    if (found != codes_.end()) return found->second;
    py::object made = py::reinterpret_steal<py::object>(
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape"));
    if (!made) throw py::error_already_set();
    const auto next = static_cast<std::int32_t>(texts_.size());
    texts_.append(made);
    codes_.emplace(text, next);
    return next;
  }

  std::int32_t names(const std::string& joined, std::int32_t count) {
    // One entry per count and texts: no names and one empty name differ.
    std::string key = std::to_string(count) + '\n' + joined;
    auto found = name_codes_.find(key);
    if (found != name_codes_.end()) return found->second;
    py::list parts;
    std::size_t from = 0;
    for (std::int32_t c = 0; c < count; ++c) {
      const std::size_t to = joined.find('\0', from);
      const std::string part = joined.substr(from, to == std::string::npos ? std::string::npos : to - from);
      py::object text = py::reinterpret_steal<py::object>(
          PyUnicode_DecodeUTF8(part.data(), static_cast<Py_ssize_t>(part.size()), "surrogateescape"));
      if (!text) throw py::error_already_set();
      parts.append(text);
      from = to == std::string::npos ? joined.size() : to + 1;
    }
    const auto next = static_cast<std::int32_t>(name_lists_.size());
    name_lists_.append(py::tuple(parts));
    name_codes_.emplace(std::move(key), next);
    return next;
  }

  py::list texts() const { return texts_; }
  py::list name_lists() const { return name_lists_; }

 private:
  std::unordered_map<std::string, std::int32_t> codes_, name_codes_;
  py::list texts_, name_lists_;
};

py::dict scan(const std::vector<std::string>& paths, const std::string& release_name, int threads) {
  const qvr_release release = release_named(release_name);
  if (threads < 1) throw py::value_error("threads must be at least 1");
  std::vector<std::vector<case_row>> per_file(paths.size());
  {
    py::gil_scoped_release unlocked;
    std::atomic<std::size_t> next{0};
    auto work = [&] {
      std::vector<char> buffer(scan_buffer_bytes);
      for (std::size_t i; (i = next.fetch_add(1)) < paths.size();) {
        scan_file(paths[i], static_cast<std::uint32_t>(i), release, per_file[i], buffer);
      }
    };
    const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(threads), paths.size());
    std::vector<std::thread> started;
    for (std::size_t w = 1; w < workers; ++w) {
      try {
        started.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // the threads that did start take the share of the others
      }
    }
    work();
    for (std::thread& t : started) t.join();
  }

  std::size_t total = 0;
  for (const auto& rows : per_file) total += rows.size();
  const auto n = static_cast<py::ssize_t>(total);
  py::array_t<std::int64_t> file(n), number(n), offset(n), bytes(n), version(n), format(n), length(n), channels(n),
      realisations(n);
  py::array_t<std::int32_t> comment(n), domain_name(n), channel_names(n), status(n);
  py::array_t<double> increment(n), start(n);
  py::array_t<bool> has_header(n);
  text_pool texts;
  std::size_t r = 0;
  auto f = file.mutable_unchecked<1>();
  auto nu = number.mutable_unchecked<1>();
  auto of = offset.mutable_unchecked<1>();
  auto by = bytes.mutable_unchecked<1>();
  auto ve = version.mutable_unchecked<1>();
  auto fo = format.mutable_unchecked<1>();
  auto le = length.mutable_unchecked<1>();
  auto ch = channels.mutable_unchecked<1>();
  auto re = realisations.mutable_unchecked<1>();
  auto in = increment.mutable_unchecked<1>();
  auto st = start.mutable_unchecked<1>();
  auto hh = has_header.mutable_unchecked<1>();
  auto co = comment.mutable_unchecked<1>();
  auto dn = domain_name.mutable_unchecked<1>();
  auto cn = channel_names.mutable_unchecked<1>();
  auto sa = status.mutable_unchecked<1>();
  for (const auto& rows : per_file) {
    for (const case_row& row : rows) {
      const auto i = static_cast<py::ssize_t>(r);
      f(i) = row.file;
      nu(i) = row.number;
      hh(i) = row.has_header;
      of(i) = row.offset;
      by(i) = row.bytes;
      ve(i) = row.version;
      fo(i) = row.format;
      le(i) = row.length;
      ch(i) = row.channels;
      re(i) = row.realisations;
      in(i) = row.increment;
      st(i) = row.start;
      co(i) = texts.code(row.comment);
      dn(i) = texts.code(row.domain_name);
      cn(i) = texts.names(row.channel_names, row.stored_names);
      sa(i) = texts.code(row.status);
      ++r;
    }
  }
  py::dict columns;
  columns["file"] = file;
  columns["case"] = number;
  columns["has_header"] = has_header;
  columns["version"] = version;
  columns["format"] = format;
  columns["length"] = length;
  columns["channels"] = channels;
  columns["realisations"] = realisations;
  columns["comment"] = comment;
  columns["domain_name"] = domain_name;
  columns["increment"] = increment;
  columns["start"] = start;
  columns["channel_names"] = channel_names;
  columns["offset"] = offset;
  columns["bytes"] = bytes;
  columns["status"] = status;
  columns["texts"] = texts.texts();
  columns["name_lists"] = texts.name_lists();
  return columns;
}

}  // namespace

PYBIND11_MODULE(_catalog, m) {
  m.doc() = "Header-only scans of many QVR files on several threads.";
  m.def("scan", &scan, py::arg("paths"), py::arg("release") = "V05-05", py::arg("threads") = 1,
        "Walks every case header of each file; returns the catalogue's columns. Rows come in the order "
        "of the paths, then of the cases; `file` is the index of the row's path, the texts' columns "
        "indices into `texts` (channel_names into `name_lists`).");
}
