// quivload._core's writer: the core's case writer over an output file, for
// quivload.write, quivload.create and quivload.to_qvr. The Python side
// shapes the arguments (texts encoded, ranges and names as lists, arrays of
// one of the types here); this judges and writes, with the GIL released.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <string>
#include <vector>

#include "case_writer.h"
#include "qvr_output.h"
#include "task_runner.h"

namespace py = pybind11;

namespace {

// Raises a status as Python's exceptions: a system error as OSError (its
// errno, the text, the file), a file that cannot be appended to as the
// package's QvrHeaderError, everything the caller gave as ValueError.
[[noreturn]] void raise_status(const write_status& s, const std::string& path) {
  char text[1024];
  describe_write_status(s, 0, text, sizeof text);
  if (s.system_error != 0) {
    PyErr_SetObject(PyExc_OSError, py::make_tuple(s.system_error, std::string(text), path).ptr());
    throw py::error_already_set();
  }
  if (is_file_fault(s.fault)) {
    py::object cls = py::module_::import("quivload._errors").attr("QvrHeaderError");
    PyErr_SetObject(cls.ptr(), py::str(path + ": " + text).ptr());
    throw py::error_already_set();
  }
  throw py::value_error(path + ": " + text);
}

// Large pieces are judged and encoded on the processors this process may
// use (at most 8), as the reader converts on them.
const task_runner* writer_runner() {
  static const task_runner runner = thread_task_runner();
  return &runner;
}

// A case's description, its texts kept alive beside the views into them
// (so it stays where it was filled).
struct held_description {
  held_description() = default;
  held_description(const held_description&) = delete;
  held_description& operator=(const held_description&) = delete;

  case_description desc;
  std::string domain_name, comment;
  std::vector<std::string> names;
  std::vector<std::string_view> name_views;
  std::vector<double> mins, maxs;
  sample_values values = sample_values::physical;
};

void fill_description(held_description& h, const py::dict& d) {
  case_description& s = h.desc;
  s.version = d["version"].cast<std::int32_t>();
  s.ndim = d["ndim"].cast<std::int32_t>();
  s.nrlzns = d["realisations"].cast<std::int64_t>();
  s.nchan = d["channels"].cast<std::int64_t>();
  s.length = d["length"].cast<std::int64_t>();
  s.format = d["format"].cast<std::int32_t>();
  h.domain_name = d["domain_name"].cast<std::string>();
  h.comment = d["comment"].cast<std::string>();
  s.domain_name = h.domain_name;
  s.comment = h.comment;
  s.wide_numbers = true;
  s.incr_wide = d["increment"].cast<double>();
  s.start_wide = d["start"].cast<double>();
  h.names = d["channel_names"].cast<std::vector<std::string>>();
  h.name_views.assign(h.names.begin(), h.names.end());
  s.names = h.name_views.data();
  s.name_count = h.name_views.size();
  h.mins = d["channel_min"].cast<std::vector<double>>();
  h.maxs = d["channel_max"].cast<std::vector<double>>();
  if (h.mins.size() != h.maxs.size()) throw py::value_error("channel_min and channel_max differ in length");
  s.mins = h.mins.data();
  s.maxs = h.maxs.data();
  s.range_count = h.mins.size();
  h.values = d.contains("codes") && d["codes"].cast<bool>() ? sample_values::stored : sample_values::physical;
}

// An array of rows: (rows, channels[, realisations]) of one of the value
// types, its strides in elements.
template <typename T>
sample_rows<T> rows_of(const py::array& a, std::int64_t nchan, std::int64_t nrlzns) {
  if (a.ndim() < 1 || a.ndim() > 3) throw py::value_error("samples are (length, channels[, realisations])");
  const auto item = static_cast<py::ssize_t>(sizeof(T));
  std::ptrdiff_t strides[3] = {0, 0, 0};
  for (py::ssize_t k = 0; k < a.ndim(); ++k) {
    if (a.strides(k) % item != 0) throw py::value_error("samples must be aligned to their element size");
    strides[k] = static_cast<std::ptrdiff_t>(a.strides(k) / item);
  }
  const std::int64_t channels = a.ndim() >= 2 ? a.shape(1) : 1;
  const std::int64_t realisations = a.ndim() == 3 ? a.shape(2) : 1;
  if (channels != nchan || realisations != nrlzns)
    throw py::value_error("a block's channels and realisations must be the case's");
  return {static_cast<const T*>(a.data()), static_cast<std::int64_t>(a.shape(0)), strides[0], strides[1], strides[2]};
}

// Calls act with the array's rows as their own type.
template <typename Act>
write_status with_rows(const py::array& a, std::int64_t nchan, std::int64_t nrlzns, Act&& act) {
  // The Python side gives native byte order; a type is its kind and size.
  const py::dtype t = a.dtype();
  const char kind = t.kind();
  const py::ssize_t size = t.itemsize();
  if (kind == 'f' && size == 8) return act(rows_of<double>(a, nchan, nrlzns));
  if (kind == 'f' && size == 4) return act(rows_of<float>(a, nchan, nrlzns));
  if (kind == 'i' && size == 1) return act(rows_of<std::int8_t>(a, nchan, nrlzns));
  if (kind == 'i' && size == 2) return act(rows_of<std::int16_t>(a, nchan, nrlzns));
  if (kind == 'u' && size == 2) return act(rows_of<std::uint16_t>(a, nchan, nrlzns));
  if (kind == 'u' && size == 1) return act(rows_of<std::uint8_t>(a, nchan, nrlzns));
  throw py::value_error("samples of this dtype are not written directly");
}

// The file being written, and the case open in it.
class file_writer {
 public:
  file_writer(const std::string& path, bool append) : path_(path), writer_(out_, writer_runner()) {
    write_status s;
    {
      py::gil_scoped_release unlocked;
      s = out_.open(path.c_str(), append ? output_mode::append : output_mode::create);
    }
    if (!s.ok()) raise_status(s, path_);
  }

  void write_case(const py::dict& d, const py::array& samples) {
    held_description h;
    fill_description(h, d);
    const write_status s = with_rows(samples, h.desc.nchan, h.desc.nrlzns, [&](const auto& rows) {
      py::gil_scoped_release unlocked;
      return writer_.write_whole(h.desc, rows, h.values);
    });
    if (!s.ok()) raise_status(s, path_);
  }

  void begin(const py::dict& d) {
    held_ = std::make_unique<held_description>();
    fill_description(*held_, d);
    const write_status s = writer_.begin(held_->desc, held_->values);
    if (!s.ok()) raise_status(s, path_);
  }

  void write_rows(const py::array& block) {
    if (!held_) raise_status(write_refusal(write_fault::no_case_open), path_);
    const write_status s = with_rows(block, held_->desc.nchan, held_->desc.nrlzns, [&](const auto& rows) {
      py::gil_scoped_release unlocked;
      return writer_.write_rows(rows);
    });
    if (!s.ok()) raise_status(s, path_);
  }

  void end_case() {
    write_status s;
    {
      py::gil_scoped_release unlocked;
      s = writer_.end();
    }
    held_.reset();
    if (!s.ok()) raise_status(s, path_);
  }

  void drop_case() {
    writer_.drop();
    held_.reset();
  }

  std::int64_t written() const { return writer_.written(); }

  void commit() {
    writer_.drop();
    write_status s;
    {
      py::gil_scoped_release unlocked;
      s = out_.commit();
    }
    if (!s.ok()) raise_status(s, path_);
  }

  void abandon() {
    writer_.drop();
    out_.abandon();
  }

  bool closed() const { return !out_.is_open(); }

 private:
  std::string path_;
  qvr_output out_;
  case_writer writer_;
  std::unique_ptr<held_description> held_;
};

}  // namespace

void bind_writer(py::module_& m) {
  py::class_<file_writer>(m, "CoreWriter", "A QVR file being written (internal: use quivload.create).")
      .def(py::init<const std::string&, bool>(), py::arg("path"), py::arg("append"))
      .def("write_case", &file_writer::write_case, py::arg("description"), py::arg("samples"))
      .def("begin", &file_writer::begin, py::arg("description"))
      .def("write_rows", &file_writer::write_rows, py::arg("block"))
      .def("end_case", &file_writer::end_case)
      .def("drop_case", &file_writer::drop_case)
      .def_property_readonly("written", &file_writer::written)
      .def("commit", &file_writer::commit)
      .def("abandon", &file_writer::abandon)
      .def_property_readonly("closed", &file_writer::closed);
}
