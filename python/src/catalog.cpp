// The catalogue of an archive: every case header of many files, walked with
// the same cursor as the module's index, on several threads with the GIL
// released. Nothing here reads samples; a case whose block the file cannot
// hold whole is told by the block's length against the file's size.
//
// The result goes to Python as columns (numpy arrays of numbers, object
// arrays referring to each distinct text once made), not as one object per row: an archive of a million cases would
// otherwise spend more time making row objects than walking its files.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

#include "case_cursor.h"
#include "case_data.h"
#include "case_sizes.h"
#include "file_io.h"
#include "header_report.h"
#include "le_bytes.h"
#include "message_text.h"
#include "release_texts.h"
#include "stream_walk.h"
#include "text_sink.h"

namespace py = pybind11;

namespace {

// The distinct texts one scanning thread met, each kept once, and a row's
// text as its number among them: a row costs a hash lookup on its own
// thread and no allocation, and the gathering afterwards maps each thread's
// distinct texts, not each row, to the catalogue's.
class worker_texts {
 public:
  // `last` is the code this field of the row before had: rows in a row
  // mostly repeat a field's text (the channel names, the domain name), and
  // that costs a comparison, not a hash.
  std::int32_t code(std::string_view text, std::int32_t& last) {
    if (last >= 0 && held_[static_cast<std::size_t>(last)] == text) return last;
    auto found = codes_.find(text);
    if (found != codes_.end()) return last = found->second;
    held_.emplace_back(text);
    last = static_cast<std::int32_t>(held_.size() - 1);
    codes_.emplace(held_.back(), last);
    return last;
  }
  std::int32_t code(std::string_view text) {
    std::int32_t none = -1;
    return code(text, none);
  }
  const std::deque<std::string>& held() const { return held_; }

 private:
  std::deque<std::string> held_;  // a deque: the map's keys view its strings, which must not move
  std::unordered_map<std::string_view, std::int32_t> codes_;
};

struct worker_state {
  worker_texts texts;
  worker_texts name_lists;  // keys: the count as 4 bytes, then the names, each terminated
  std::string key;          // scratch for a key, reused
  std::int32_t last_comment = -1, last_domain_name = -1, last_names = -1;
};

struct case_row {
  std::uint32_t file;
  std::int64_t number;  // 0: the file has no case to show (unreadable, empty)
  bool has_header;      // false: the fields below mean nothing, only the status does
  std::int32_t version, format, length, channels, realisations;
  float increment, start;
  std::int64_t offset, bytes;
  // Numbers among the scanning thread's texts and name lists.
  std::int32_t comment, domain_name, channel_names, status;
};

void scan_file(const std::string& path, std::uint32_t index, qvr_release release, std::vector<case_row>& rows,
               worker_state& worker) {
  const release_texts& texts = texts_for(release);
  const std::int32_t no_text = worker.texts.code("");
  worker.key.assign(4, '\0');
  const std::int32_t no_names = worker.name_lists.code(worker.key);
  case_row bare{};
  bare.file = index;
  bare.comment = bare.domain_name = bare.status = no_text;
  bare.channel_names = no_names;
  std::string status;
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) {
    bare.status = worker.texts.code(trimmed(texts.opening_file) + " (" + std::strerror(errno) + ")");
    rows.push_back(bare);
    return;
  }
  struct stat info {};
  const std::int64_t size = fstat(fileno(stream), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;

  stream_walk walk(stream, release);
  qvr_case_cursor& cursor = walk.cursor();
  std::size_t cases = 0;
  for (;;) {
    const case_step step = cursor.next();
    if (step == case_step::end_of_file) {
      if (cursor.read_error() != 0) {
        errno = cursor.read_error();
        bare.number = cases == 0 ? 0 : cursor.case_number();
        bare.status = worker.texts.code(trimmed(texts.error_reading_file) + " (" + std::strerror(errno) + ")");
        rows.push_back(bare);
      } else if (cases == 0) {
        bare.status = worker.texts.code("quivload: no QVR case in the file");
        rows.push_back(bare);
      }
      break;
    }
    case_row row = bare;
    row.number = cursor.case_number();
    if (step == case_step::header_rejected) {
      status.clear();
      report_header_status(cursor.rejection(), cursor.record(), release, collecting_sink<std::string>{status});
      row.status = worker.texts.code(trimmed(status));
      rows.push_back(row);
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
    row.comment = worker.texts.code(std::string_view(d.comment, std::strlen(d.comment)), worker.last_comment);
    row.domain_name =
        worker.texts.code(std::string_view(d.domain_name, std::strlen(d.domain_name)), worker.last_domain_name);
    const std::int32_t stored = stored_channel_count(d.nchan);
    unsigned char count[4];
    store_le_i32(count, stored);
    worker.key.assign(reinterpret_cast<const char*>(count), 4);
    for (std::int32_t c = 0; c < stored; ++c) {
      worker.key += d.chan_name[c];
      worker.key.push_back('\0');
    }
    row.channel_names = worker.name_lists.code(worker.key, worker.last_names);
    row.offset = cursor.block_offset();
    row.bytes = stored_block_bytes(d);
    ++cases;
    if (step == case_step::vms_format_not_carried) {
      const char* refusal = vms_format_refusal(d.format, release);
      row.status = refusal != nullptr ? worker.texts.code(trimmed(refusal)) : no_text;
      row.bytes = 0;
      rows.push_back(row);
      break;
    }
    const std::int64_t remaining = size >= 0 && row.offset >= 0 ? size - row.offset : -1;
    const case_read_result expected = expected_read(d, remaining < 0 && size >= 0 ? 0 : remaining);
    if (expected.short_read()) {
      row.status = worker.texts.code(trimmed(texts.short_read) + " (" + std::to_string(expected.elements_read) +
                                     " of " + std::to_string(expected.elements_wanted) + " stored values in the file)");
    }
    rows.push_back(row);
  }
  std::fclose(stream);
}

qvr_release release_named(const std::string& name) {
  if (name == "V05-05") return qvr_release::v05_05;
  if (name == "V05-04") return qvr_release::v05_04;
  throw py::value_error("release must be \"V05-05\" or \"V05-04\", not \"" + name + "\"");
}

py::object text_object(std::string_view text) {
  py::object made = py::reinterpret_steal<py::object>(
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape"));
  if (!made) throw py::error_already_set();
  return made;
}

// A name list's key (see worker_state) as the tuple of its names.
py::object name_list_object(std::string_view key) {
  const std::int32_t count = load_le_i32(reinterpret_cast<const unsigned char*>(key.data()));
  py::tuple names(static_cast<std::size_t>(count));
  std::size_t from = 4;
  for (std::int32_t c = 0; c < count; ++c) {
    const std::size_t to = key.find('\0', from);
    names[static_cast<std::size_t>(c)] = text_object(key.substr(from, to - from));
    from = to + 1;
  }
  return std::move(names);
}

// Texts repeat across an archive (one comment for a whole run, the same
// channel names in every case): each distinct one becomes one Python object,
// and each row only its number among them, as pandas' Categorical holds it.
// Gives, for each thread, its texts' numbers among the catalogue's.
template <typename Make>
std::vector<std::vector<std::int32_t>> merge_texts(const std::vector<const worker_texts*>& workers, py::list& objects,
                                                   Make make) {
  std::unordered_map<std::string_view, std::int32_t> codes;
  std::vector<std::vector<std::int32_t>> mapped(workers.size());
  for (std::size_t w = 0; w < workers.size(); ++w) {
    for (const std::string& text : workers[w]->held()) {
      auto found = codes.find(text);
      if (found == codes.end()) {
        found = codes.emplace(text, static_cast<std::int32_t>(codes.size())).first;
        objects.append(make(text));
      }
      mapped[w].push_back(found->second);
    }
  }
  return mapped;
}

// A column of Python objects, each row a reference to one of the distinct
// texts (made once). The rows are filled on the scanning threads without
// the GIL, and the references they hold are counted there and added under
// the GIL afterwards, once per distinct object.
class object_column {
 public:
  explicit object_column(py::ssize_t n) : array_(py::dtype("O"), std::vector<py::ssize_t>{n}) {
    rows_ = static_cast<PyObject**>(array_.mutable_data());  // numpy fills an object array with nulls
  }
  PyObject** rows() const { return rows_; }
  const py::array& array() const { return array_; }

 private:
  py::array array_;
  PyObject** rows_;
};

void add_references(PyObject* object, std::int64_t count) {
  for (std::int64_t k = 0; k < count; ++k) Py_INCREF(object);
}

// Runs work(w) for w in 0..workers-1, on this thread and workers - 1 others,
// with the GIL released; work must take its share from a common counter,
// so that where a thread could not start the others do its share.
template <typename Work>
void on_threads(std::size_t workers, Work&& work) {
  py::gil_scoped_release unlocked;
  std::vector<std::thread> started;
  for (std::size_t w = 1; w < workers; ++w) {
    try {
      started.emplace_back(work, static_cast<std::uint32_t>(w));
    } catch (const std::system_error&) {
      break;
    }
  }
  work(0);
  for (std::thread& t : started) t.join();
}

py::dict scan(const py::list& path_objects, const std::string& release_name, int threads) {
  std::vector<std::string> paths;
  paths.reserve(path_objects.size());
  for (const py::handle p : path_objects) paths.push_back(p.cast<std::string>());
  const qvr_release release = release_named(release_name);
  if (threads < 1) throw py::value_error("threads must be at least 1");
  std::vector<std::vector<case_row>> per_file(paths.size());
  std::vector<std::uint32_t> scanned_by(paths.size());
  const std::size_t workers =
      std::max<std::size_t>(1, std::min<std::size_t>(static_cast<std::size_t>(threads), paths.size()));
  std::vector<worker_state> states(workers);
  {
    std::atomic<std::size_t> next{0};
    on_threads(workers, [&](std::uint32_t w) {
      worker_state& state = states[w];
      for (std::size_t i; (i = next.fetch_add(1)) < paths.size();) {
        scan_file(paths[i], static_cast<std::uint32_t>(i), release, per_file[i], state);
        scanned_by[i] = w;
      }
    });
  }

  std::size_t total = 0;
  for (const auto& rows : per_file) total += rows.size();
  const auto n = static_cast<py::ssize_t>(total);
  py::array_t<std::int64_t> number(n), offset(n), bytes(n), version(n), format(n), length(n), channels(n),
      realisations(n);
  object_column file_object(n), comment(n), domain_name(n), channel_names(n), status(n);
  py::array_t<double> increment(n), start(n);
  py::array_t<bool> has_header(n);
  std::vector<const worker_texts*> worker_text_sets, worker_name_sets;
  for (const worker_state& state : states) {
    worker_text_sets.push_back(&state.texts);
    worker_name_sets.push_back(&state.name_lists);
  }
  py::list texts, name_lists;
  const auto text_codes = merge_texts(worker_text_sets, texts, text_object);
  const auto name_codes = merge_texts(worker_name_sets, name_lists, name_list_object);
  std::vector<PyObject*> text_at, names_at, path_at;
  for (const py::handle p : path_objects) path_at.push_back(p.ptr());
  for (const py::handle t : texts) text_at.push_back(t.ptr());
  for (const py::handle t : name_lists) names_at.push_back(t.ptr());
  std::vector<std::size_t> first_row(per_file.size() + 1, 0);
  for (std::size_t k = 0; k < per_file.size(); ++k) first_row[k + 1] = first_row[k] + per_file[k].size();

  // The columns filled file by file on the threads again: a million rows
  // are a few hundred megabytes of columns to write and fault in.
  std::int64_t* nu = number.mutable_data();
  std::int64_t* of = offset.mutable_data();
  std::int64_t* by = bytes.mutable_data();
  std::int64_t* ve = version.mutable_data();
  std::int64_t* fo = format.mutable_data();
  std::int64_t* le = length.mutable_data();
  std::int64_t* ch = channels.mutable_data();
  std::int64_t* re = realisations.mutable_data();
  double* in = increment.mutable_data();
  double* st = start.mutable_data();
  bool* hh = has_header.mutable_data();
  PyObject** pa = file_object.rows();
  PyObject** co = comment.rows();
  PyObject** dn = domain_name.rows();
  PyObject** cn = channel_names.rows();
  PyObject** sa = status.rows();
  std::vector<std::vector<std::int64_t>> text_refs(workers, std::vector<std::int64_t>(text_at.size()));
  std::vector<std::vector<std::int64_t>> name_refs(workers, std::vector<std::int64_t>(names_at.size()));
  {
    std::atomic<std::size_t> next{0};
    on_threads(workers, [&](std::uint32_t w) {
      std::vector<std::int64_t>& texts_held = text_refs[w];
      std::vector<std::int64_t>& names_held = name_refs[w];
      for (std::size_t k; (k = next.fetch_add(1)) < per_file.size();) {
        const std::vector<std::int32_t>& to_text = text_codes[scanned_by[k]];
        const std::vector<std::int32_t>& to_names = name_codes[scanned_by[k]];
        const auto text = [&](std::int32_t local) {
          const auto code = static_cast<std::size_t>(to_text[static_cast<std::size_t>(local)]);
          ++texts_held[code];
          return text_at[code];
        };
        PyObject* const path = path_at[k];
        std::size_t i = first_row[k];
        for (const case_row& row : per_file[k]) {
          nu[i] = row.number;
          hh[i] = row.has_header;
          of[i] = row.offset;
          by[i] = row.bytes;
          ve[i] = row.version;
          fo[i] = row.format;
          le[i] = row.length;
          ch[i] = row.channels;
          re[i] = row.realisations;
          in[i] = row.increment;
          st[i] = row.start;
          pa[i] = path;
          co[i] = text(row.comment);
          dn[i] = text(row.domain_name);
          const auto names = static_cast<std::size_t>(to_names[static_cast<std::size_t>(row.channel_names)]);
          ++names_held[names];
          cn[i] = names_at[names];
          sa[i] = text(row.status);
          ++i;
        }
      }
    });
  }
  for (std::size_t k = 0; k < per_file.size(); ++k)
    add_references(path_at[k], static_cast<std::int64_t>(per_file[k].size()));
  for (std::size_t w = 0; w < workers; ++w) {
    for (std::size_t c = 0; c < text_at.size(); ++c) add_references(text_at[c], text_refs[w][c]);
    for (std::size_t c = 0; c < names_at.size(); ++c) add_references(names_at[c], name_refs[w][c]);
  }
  py::dict columns;
  columns["case"] = number;
  columns["has_header"] = has_header;
  columns["version"] = version;
  columns["format"] = format;
  columns["length"] = length;
  columns["channels"] = channels;
  columns["realisations"] = realisations;
  columns["comment"] = comment.array();
  columns["domain_name"] = domain_name.array();
  columns["increment"] = increment;
  columns["start"] = start;
  columns["channel_names"] = channel_names.array();
  columns["offset"] = offset;
  columns["bytes"] = bytes;
  columns["status"] = status.array();
  columns["path"] = file_object.array();
  return columns;
}

}  // namespace

PYBIND11_MODULE(_catalog, m) {
  m.doc() = "Header-only scans of many QVR files on several threads.";
  m.def("scan", &scan, py::arg("paths"), py::arg("release") = "V05-05", py::arg("threads") = 1,
        "Walks every case header of each file; returns the catalogue's columns. Rows come in the order "
        "of the paths, then of the cases; `path` is the row's path as given; the texts' columns "
        "hold one str (channel_names one tuple) per distinct value.");
}
