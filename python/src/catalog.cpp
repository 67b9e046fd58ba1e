// The catalogue of an archive: every case header of many files, each file
// opened and indexed by the core's reader (the same opening, walk and texts
// as every other front end), on the core's task runner with the GIL
// released. Nothing here reads samples; what a case's block lacks is told
// from the file's size.
//
// The result goes to Python as columns (numpy arrays of numbers, object
// arrays of texts), not as one object per row: an archive of a million
// cases would otherwise spend more time making row objects than walking its
// files. A text is made once where the rows before repeat it, which they
// mostly do for the domain name and the channel names; a comment of its own
// in every case is one string each, made straight from the index's bytes.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "case_sizes.h"
#include "indexed_file.h"
#include "input_faults.h"
#include "message_text.h"
#include "python_sources.h"
#include "qvr_release.h"
#include "readable_file.h"
#include "release_texts.h"
#include "task_runner.h"

namespace py = pybind11;

namespace {

// What one file came to: its index, or the fault that ends it before any
// case (then index holds nothing).
struct file_scan {
  indexed_file index;
  fault_report fault;
  std::size_t rows = 0;  // the catalogue's rows for this file
  // Its cases with a status (a block the file cuts short, a VMS format not
  // carried): the few an archive has, found on the scanning threads.
  std::vector<std::size_t> with_status;
};

// Descriptors held by the scanning threads at once. A thread that finds the
// process out of descriptors while others hold some waits for one of them
// to be given back: the catalogue's own concurrency never makes a sound file
// a row of "Too many open files". Where no other thread holds one, the
// process itself is out of them, and that is the file's fault. A thread in
// the middle of opening may hold one it has not counted yet: such attempts
// are waited for too, but only for a while, as threads that all find the
// process out of descriptors at once would otherwise wait on each other.
class descriptor_gate {
 public:
  opened_input open(const char* path) {
    using clock = std::chrono::steady_clock;
    const clock::time_point first_try = clock::now();
    for (;;) {
      {
        std::lock_guard<std::mutex> hold(lock_);
        ++opening_;
      }
      const opened_input input = open_input(path);
      std::unique_lock<std::mutex> hold(lock_);
      --opening_;
      if (input.descriptor >= 0) {
        ++held_;
        return input;
      }
      ++changes_;
      freed_.notify_all();
      if (input.fault != input_fault::cannot_open || (input.error != EMFILE && input.error != ENFILE)) return input;
      const bool others_opening = opening_ > 0 && clock::now() - first_try < std::chrono::seconds(1);
      if (held_ == 0 && !others_opening) return input;
      const std::size_t seen = changes_;
      // A descriptor given back by another program is not signalled: look
      // again now and then.
      freed_.wait_for(hold, std::chrono::milliseconds(20), [&] { return changes_ != seen; });
    }
  }
  void close(int descriptor) {
    close_input(descriptor);
    std::lock_guard<std::mutex> hold(lock_);
    --held_;
    ++changes_;
    freed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable freed_;
  std::size_t held_ = 0;     // descriptors opened and not yet given back
  std::size_t opening_ = 0;  // openings under way
  std::size_t changes_ = 0;  // descriptors given back and openings ended
};

struct scan_work {
  const std::vector<std::string>* paths;
  // The sources of the items that are no path (a file object, a buffer, a
  // remote object); null for a path.
  std::vector<std::unique_ptr<input_source>>* sources;
  qvr_release release;
  std::vector<file_scan>* files;
  descriptor_gate gate;
};

void scan_one(void* context, std::size_t k, std::size_t) {
  auto& work = *static_cast<scan_work*>(context);
  file_scan& scan = (*work.files)[k];
  if (input_source* source = (*work.sources)[k].get(); source != nullptr) {
    scan.fault = source->open();
    if (scan.fault.fault == input_fault::none) scan.fault = scan.index.open(source->bytes(), work.release);
    source->close();
  } else if (const opened_input input = work.gate.open((*work.paths)[k].c_str()); input.descriptor < 0) {
    scan.fault = fault_of(input);
  } else {
    descriptor_source_state state{input.descriptor, input.size_known, 0};
    scan.fault = scan.index.open(descriptor_source(state), work.release);
    work.gate.close(input.descriptor);
  }
  const std::size_t cases = scan.index.size();
  // A file with no case is one row; a header refused after some cases is a
  // row of its own after them.
  scan.rows = cases == 0 ? 1 : cases + (scan.index.end().fault == input_fault::headers_end ? 1 : 0);
}

// The numeric columns, filled file by file on the runner's threads: a
// million rows are a hundred megabytes of columns to write and fault in.
struct numeric_columns {
  std::int64_t *number, *offset, *bytes, *version, *format, *length, *channels, *realisations, *missing;
  double *increment, *start;
  bool* has_header;
};

struct fill_work {
  std::vector<file_scan>* files;
  const std::vector<std::size_t>* first_row;
  numeric_columns c;
  // The text columns' rows, null until they are filled under the GIL: the
  // file's rows are written here first, so that their pages are had on the
  // runner's threads, not one by one on the thread that makes the texts.
  std::vector<PyObject**> object_rows;
};

void fill_one(void* context, std::size_t k, std::size_t) {
  auto& work = *static_cast<fill_work*>(context);
  file_scan& scan = (*work.files)[k];
  const std::size_t rows_from = (*work.first_row)[k];
  for (PyObject** rows : work.object_rows)
    std::fill(rows + rows_from, rows + (*work.first_row)[k + 1], static_cast<PyObject*>(nullptr));
  const indexed_file& index = scan.index;
  const numeric_columns& c = work.c;
  std::size_t i = (*work.first_row)[k];
  const auto bare = [&](std::size_t row, std::int64_t number) {
    c.number[row] = number;
    c.has_header[row] = false;
    c.offset[row] = c.bytes[row] = c.version[row] = c.format[row] = c.length[row] = c.channels[row] =
        c.realisations[row] = c.missing[row] = 0;
    c.increment[row] = c.start[row] = 0;
  };
  if (index.size() == 0) {
    bare(i, 0);
    return;
  }
  for (std::size_t n = 0; n < index.size(); ++n, ++i) {
    const case_shape& s = index.shape(n);
    const case_entry& e = index.entry(n);
    c.number[i] = static_cast<std::int64_t>(n + 1);
    c.has_header[i] = true;
    c.version[i] = s.version;
    c.format[i] = s.format;
    c.length[i] = s.length;
    c.channels[i] = s.nchan;
    c.realisations[i] = s.nrlzns;
    c.increment[i] = s.incr;
    c.start[i] = s.start;
    c.offset[i] = e.block_offset;
    const bool carried = index.not_carried(n) == nullptr;
    qvr_details d;
    index.fill_numbers(n, d);
    c.bytes[i] = carried ? stored_block_bytes(d) : 0;
    c.missing[i] = index.missing_values(n);
    if (!carried || index.held_elements(n).short_read()) scan.with_status.push_back(n);
  }
  if (index.end().fault == input_fault::headers_end) bare(i, static_cast<std::int64_t>(index.end_case()));
}

// A text as the package's scan gives it: its bytes, decoded as UTF-8 with
// surrogate escapes for bytes that are not (the package decodes again where
// it is asked to).
PyObject* text_object(std::string_view bytes) {
  bool ascii = true;
  for (const char ch : bytes) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  if (ascii) {
    PyObject* s = PyUnicode_New(static_cast<Py_ssize_t>(bytes.size()), 127);
    if (s == nullptr) throw py::error_already_set();
    if (!bytes.empty()) std::memcpy(PyUnicode_1BYTE_DATA(s), bytes.data(), bytes.size());
    return s;
  }
  PyObject* s = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "surrogateescape");
  if (s == nullptr) throw py::error_already_set();
  return s;
}

// A column of objects filled row by row, each row holding a reference of
// its own; a row whose key is that of the row before holds the same object.
// A key must stay where it is while the column is filled (the index's bytes,
// or a status kept until then).
class object_column {
 public:
  explicit object_column(py::ssize_t n) : array_(py::dtype("O"), std::vector<py::ssize_t>{n}) {
    rows_ = static_cast<PyObject**>(array_.mutable_data());  // numpy fills an object array with nulls
  }
  // `make` gives a new reference, the row's, where the key is new.
  template <typename Make>
  void put(std::size_t row, std::string_view key, Make make) {
    if (last_ == nullptr || key != last_key_) {
      last_ = make();
      last_key_ = key;
      rows_[row] = last_;
      return;
    }
    Py_INCREF(last_);
    rows_[row] = last_;
  }
  void put(std::size_t row, std::string_view text) {
    put(row, text, [text] { return text_object(text); });
  }
  void put_object(std::size_t row, PyObject* object) {
    Py_INCREF(object);
    rows_[row] = object;
    last_ = nullptr;
  }
  // Keys of the row before that are views of the file before's index.
  void new_file() { last_ = nullptr; }
  const py::array& array() const { return array_; }
  PyObject** rows() const { return rows_; }

 private:
  py::array array_;
  PyObject** rows_;
  PyObject* last_ = nullptr;
  std::string_view last_key_;
};

// A case's channel names as a tuple of texts.
PyObject* names_object(const indexed_file& index, std::size_t n) {
  const std::vector<std::string_view> names = index.channel_names(n);
  py::tuple t(names.size());
  for (std::size_t k = 0; k < names.size(); ++k)
    PyTuple_SET_ITEM(t.ptr(), static_cast<Py_ssize_t>(k), text_object(names[k]));
  return t.release().ptr();
}

// The status of a case: empty where it is sound.
std::string case_status(const indexed_file& index, std::size_t n) {
  if (const char* refusal = index.not_carried(n); refusal != nullptr) return message_text_of(refusal);
  const case_read_result held = index.held_elements(n);
  if (!held.short_read()) return "";
  qvr_details d;
  index.fill_numbers(n, d);
  return fault_text(block_fault(d, held));
}

py::dict scan(const py::list& path_objects, const std::string& release_name, int threads) {
  qvr_release release;
  if (!release_named(release_name.c_str(), release))
    throw py::value_error("release must be \"V05-05\" or \"V05-04\", not \"" + release_name + "\"");
  if (threads < 1) throw py::value_error("threads must be at least 1");
  std::vector<std::string> paths(path_objects.size());
  std::vector<std::unique_ptr<input_source>> sources(path_objects.size());
  for (std::size_t k = 0; k < path_objects.size(); ++k) {
    const py::handle p = path_objects[k];
    if (py::isinstance<source_description>(p)) {
      sources[k] = p.cast<const source_description&>().make();
    } else {
      paths[k] = py::isinstance<py::bytes>(p) ? std::string(p.cast<py::bytes>()) : p.cast<std::string>();
    }
  }

  std::vector<file_scan> files(paths.size());
  const task_runner runner = thread_task_runner(static_cast<std::size_t>(threads));
  {
    scan_work work{&paths, &sources, release, &files, {}};
    py::gil_scoped_release unlocked;
    runner.run(files.size(), runner.workers, &scan_one, &work);
  }

  std::vector<std::size_t> first_row(files.size() + 1, 0);
  for (std::size_t k = 0; k < files.size(); ++k) first_row[k + 1] = first_row[k] + files[k].rows;
  const auto n = static_cast<py::ssize_t>(first_row.back());
  py::array_t<std::int64_t> number(n), offset(n), bytes(n), version(n), format(n), length(n), channels(n),
      realisations(n), missing(n);
  py::array_t<double> increment(n), start(n);
  py::array_t<bool> has_header(n);
  object_column comment(n), domain_name(n), status(n), file_column(n), channel_names(n);
  {
    fill_work work{&files,
                   &first_row,
                   {number.mutable_data(), offset.mutable_data(), bytes.mutable_data(), version.mutable_data(),
                    format.mutable_data(), length.mutable_data(), channels.mutable_data(), realisations.mutable_data(),
                    missing.mutable_data(), increment.mutable_data(), start.mutable_data(), has_header.mutable_data()},
                   {comment.rows(), domain_name.rows(), status.rows(), file_column.rows(), channel_names.rows()}};
    py::gil_scoped_release unlocked;
    runner.run(files.size(), runner.workers, &fill_one, &work);
  }

  const py::str empty("");
  const py::tuple no_names(0);
  std::vector<std::unique_ptr<std::string>> statuses;  // what the status column's texts view while it is filled
  for (std::size_t k = 0; k < files.size(); ++k) {
    const indexed_file& index = files[k].index;
    std::size_t i = first_row[k];
    PyObject* const path = path_objects[k].ptr();
    channel_names.new_file();
    const auto bare_row = [&](std::size_t row, const std::string& why) {
      comment.put_object(row, empty.ptr());
      domain_name.put_object(row, empty.ptr());
      channel_names.put_object(row, no_names.ptr());
      statuses.push_back(std::make_unique<std::string>(why));
      status.put(row, *statuses.back());
      file_column.put_object(row, path);
    };
    if (index.size() == 0) {
      bare_row(i, fault_text(files[k].fault));
      continue;
    }
    std::size_t next_status = 0;
    const std::vector<std::size_t>& with_status = files[k].with_status;
    for (std::size_t c = 0; c < index.size(); ++c, ++i) {
      comment.put(i, index.comment(c));
      domain_name.put(i, index.domain_name(c));
      channel_names.put(i, index.channel_name_bytes(c), [&] { return names_object(index, c); });
      if (next_status < with_status.size() && with_status[next_status] == c) {
        ++next_status;
        statuses.push_back(std::make_unique<std::string>(case_status(index, c)));
        status.put(i, *statuses.back());
      } else {
        status.put_object(i, empty.ptr());
      }
      file_column.put_object(i, path);
    }
    if (index.end().fault == input_fault::headers_end) bare_row(i, fault_text(index.end()));
  }

  // The paths that are folders, for the package to walk.
  std::vector<std::int64_t> folders;
  for (std::size_t k = 0; k < files.size(); ++k)
    if (!sources[k] && files[k].fault.fault == input_fault::folder) folders.push_back(static_cast<std::int64_t>(k));

  py::dict columns;
  columns["folders"] = py::array_t<std::int64_t>(static_cast<py::ssize_t>(folders.size()), folders.data());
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
  columns["missing_values"] = missing;
  columns["status"] = status.array();
  columns["path"] = file_column.array();
  return columns;
}

}  // namespace

void bind_catalog(py::module_& m) {
  m.def("catalogue_scan", &scan, py::arg("paths"), py::arg("release") = "V05-05", py::arg("threads") = 1,
        "Indexes every file with the core's reader; returns the catalogue's columns. Rows come in the "
        "order of the paths, then of the cases; `path` is the row's path as given; `folders` the positions "
        "of the paths that are folders.");
}
