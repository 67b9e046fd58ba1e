// quivsave: the MEX function that writes QVR files from Octave and MATLAB,
// over the core's case writer. One call writes one case, to a new file (that
// appears only once complete) or after the last case of an existing one.
//
//   quivsave (file, x, 'comment', c, 'increment', i, 'start', s, 'domain', d,
//             'names', {...}, 'format', 'int16', 'min', lo, 'max', hi,
//             'version', v, 'append', true)
//
// A large array is judged and encoded on several threads where the build
// allows them, as the module converts a case.
//
// Everything that can end the call with an error is settled in write_call,
// whose objects (the output file among them) are gone before the error is
// raised: raising it does not return, and would pass by their destructors.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "case_writer.h"
#include "conversion_threads.h"
#include "mex.h"

namespace {

// Holds the 1024 bytes of reason that write_call may add, with 512 left for the prefix and the
// file name. A longer message is cut by snprintf, not overrun.
constexpr std::size_t error_size = 1536;

// A plain array, with nothing for a destructor to release, so it can still be alive in mexFunction
// when the error is raised from there.
struct call_error {
  char text[error_size] = {0};
};

// Always gives false, so a check can fill the message and leave in one statement. A format may use
// at most two %s; arguments it doesn't use are ignored.
bool fail(call_error& e, const char* fmt, const char* a = "", const char* b = "") {
  std::snprintf(e.text, sizeof e.text, fmt, a, b);
  return false;
}

// The extra character is room for the terminator mxGetString writes. The text ends at its first
// zero character, so 'ab', char(0), 'cd' comes back as "ab"; an empty array gives an empty string.
std::string text_of(const mxArray* a) {
  const std::size_t n = mxGetNumberOfElements(a);
  std::string s(n + 1, '\0');
  if (n > 0) mxGetString(a, &s[0], static_cast<mwSize>(n + 1));
  s.resize(std::strlen(s.c_str()) < n ? std::strlen(s.c_str()) : n);
  return s;
}

// A char matrix of several rows is refused, as its characters lie column by column and would be
// read interleaved. An empty one passes whatever its shape.
bool is_text(const mxArray* a) { return mxIsChar(a) && (mxGetM(a) <= 1 || mxGetNumberOfElements(a) == 0); }

// The format's code from a name or a number.
bool format_of(const mxArray* a, std::int32_t& format) {
  if (is_text(a)) {
    const std::string name = text_of(a);
    constexpr struct {
      const char* name;
      std::int32_t code;
    } names[] = {{"int8", 1}, {"int16", 2}, {"float32", 4}, {"scaled", -2}, {"bitmap", -1}};
    for (const auto& n : names)
      if (name == n.name) {
        format = n.code;
        return true;
      }
    return false;
  }
  // A number must be a single whole one: 2.5 is cut to 2, which differs from 2.5, so it is
  // refused. Whether the code is one of the table's is not checked here.
  if (!mxIsNumeric(a) || mxGetNumberOfElements(a) != 1) return false;
  format = static_cast<std::int32_t>(mxGetScalar(a));
  return static_cast<double>(format) == mxGetScalar(a);
}

// Complex input is refused because only real parts are copied. An empty double array is accepted
// and leaves the list empty, which write_call treats as no range given.
bool numbers_of(const mxArray* a, std::vector<double>& out) {
  if (!mxIsDouble(a) || mxIsComplex(a)) return false;
  const double* p = mxGetPr(a);
  out.assign(p, p + mxGetNumberOfElements(a));
  return true;
}

// The defaults stand for options left out. A version of 0 means none was given, and format_given
// tells a chosen format from the initial 0.
struct call_options {
  std::string comment, domain;
  double increment = 1.0, start = 0.0;
  std::vector<std::string> names;
  std::vector<double> mins, maxs;
  std::int32_t format = 0;
  bool format_given = false;
  std::int32_t version = 0;
  bool append = false;
};

// Options start at the third argument, and the caller has made sure of the first two. Names are
// matched exactly, case included; when one is repeated, the later value wins. On failure o may be
// partly filled.
bool read_options(int nrhs, const mxArray* prhs[], call_options& o, call_error& e) {
  if ((nrhs - 2) % 2 != 0) return fail(e, "quivsave ERROR: Options come in pairs: a name, then its value.");
  for (int k = 2; k + 1 < nrhs; k += 2) {
    if (!is_text(prhs[k])) return fail(e, "quivsave ERROR: An option's name must be text.");
    const std::string name = text_of(prhs[k]);
    const mxArray* v = prhs[k + 1];
    // A logical is not numeric to mxIsNumeric, so 'increment', true is refused, while flag lets
    // 'append' take either true or 1.
    const bool scalar = mxIsNumeric(v) && !mxIsComplex(v) && mxGetNumberOfElements(v) == 1;
    const bool flag = (mxIsLogical(v) || mxIsNumeric(v)) && mxGetNumberOfElements(v) == 1;
    if (name == "comment" || name == "domain") {
      if (!is_text(v)) return fail(e, "quivsave ERROR: The option '%s' takes text.", name.c_str());
      (name == "comment" ? o.comment : o.domain) = text_of(v);
    } else if (name == "increment" || name == "start") {
      if (!scalar) return fail(e, "quivsave ERROR: The option '%s' takes a number.", name.c_str());
      (name == "increment" ? o.increment : o.start) = mxGetScalar(v);
    } else if (name == "names") {
      // A repeated 'names' replaces the earlier list instead of adding to it.
      o.names.clear();
      if (is_text(v)) {
        o.names.push_back(text_of(v));
      } else if (mxIsCell(v)) {
        for (std::size_t i = 0; i < mxGetNumberOfElements(v); ++i) {
          const mxArray* cell = mxGetCell(v, static_cast<mwIndex>(i));
          // A cell that was never assigned comes back as a null pointer.
          if (cell == nullptr || !is_text(cell))
            return fail(e, "quivsave ERROR: The option 'names' takes a cell array of texts.");
          o.names.push_back(text_of(cell));
        }
      } else {
        return fail(e, "quivsave ERROR: The option 'names' takes a cell array of texts.");
      }
    } else if (name == "min" || name == "max") {
      if (!numbers_of(v, name == "min" ? o.mins : o.maxs))
        return fail(e, "quivsave ERROR: The option '%s' takes real double numbers.", name.c_str());
    } else if (name == "format") {
      if (!format_of(v, o.format))
        return fail(e,
                    "quivsave ERROR: The option 'format' is 'int8', 'int16', 'float32', 'scaled' or 'bitmap' "
                    "(or the codes 1, 2, 4, -2, -1).");
      o.format_given = true;
    } else if (name == "version") {
      if (!scalar) return fail(e, "quivsave ERROR: The option 'version' takes 2 or 3.");
      o.version = static_cast<std::int32_t>(mxGetScalar(v));
    } else if (name == "append") {
      if (!flag) return fail(e, "quivsave ERROR: The option 'append' takes true or false.");
      o.append = mxGetScalar(v) != 0;
    } else {
      return fail(e, "quivsave ERROR: Unknown option '%s'.", name.c_str());
    }
  }
  return true;
}

// The samples where they lie: Octave's and MATLAB's arrays are stored column
// by column, which is the block's own order.
template <typename T>
sample_rows<T> rows_of(const mxArray* x, std::int64_t length, std::int64_t nchan) {
  // Strides count elements, not bytes. For x of 1000 x 4 x 3 they are 1, 1000 and 4000, so row 5
  // of channel 2 in realisation 1 (from zero) is element 5 + 2000 + 4000 = 6005. Nothing is
  // copied: the rows are valid only while x is.
  return {static_cast<const T*>(mxGetData(x)), length, 1, static_cast<std::ptrdiff_t>(length),
          static_cast<std::ptrdiff_t>(length * nchan)};
}

// Options, shape and ranges are judged before the output is opened, so a mistake in them touches
// no file.
bool write_call(int nrhs, const mxArray* prhs[], call_error& e) {
  if (nrhs < 2) return fail(e, "quivsave ERROR: Use quivsave (file, x, option, value, ...).");
  if (!is_text(prhs[0]) || mxGetNumberOfElements(prhs[0]) == 0)
    return fail(e, "quivsave ERROR: The file name must be text.");
  const std::string file = text_of(prhs[0]);
  const mxArray* x = prhs[1];
  // A sparse array stores only its nonzero elements, so the fixed strides of rows_of would not fit
  // it.
  if (!(mxIsNumeric(x) || mxIsLogical(x)) || mxIsComplex(x) || mxIsSparse(x))
    return fail(e, "quivsave ERROR: %s: x must be a real, full numeric or logical array.", file.c_str());
  call_options o;
  if (!read_options(nrhs, prhs, o, e)) return false;

  // An array has at least two dimensions, so dims[1] can be read unchecked. Trailing dimensions of
  // 1 are dropped by the host: 1000 x 4 x 1 arrives as 1000 x 4 and is written as two-dimensional.
  const mwSize ndims = mxGetNumberOfDimensions(x);
  const mwSize* dims = mxGetDimensions(x);
  if (ndims > 3)
    return fail(e, "quivsave ERROR: %s: x is length by channels, or by realisations as well.", file.c_str());
  const std::int64_t length = static_cast<std::int64_t>(dims[0]);
  const std::int64_t nchan = static_cast<std::int64_t>(dims[1]);
  const std::int64_t nrlzns = ndims == 3 ? static_cast<std::int64_t>(dims[2]) : 1;

  const mxClassID kind = mxGetClassID(x);
  // Without 'format' the class of x decides. Classes such as double or uint16 are refused here,
  // before any file is opened.
  if (!o.format_given) {
    switch (kind) {
      case mxINT8_CLASS: o.format = 1; break;
      case mxINT16_CLASS: o.format = 2; break;
      case mxSINGLE_CLASS: o.format = 4; break;
      case mxLOGICAL_CLASS: o.format = -1; break;
      default:
        return fail(e, "quivsave ERROR: %s: say which format with 'format': x of class %s has none of its own.",
                    file.c_str(), mxGetClassName(x));
    }
  }
  // These views point into o.names, which must stay unchanged until the case is written.
  const std::vector<std::string_view> names(o.names.begin(), o.names.end());
  case_description desc;
  // Without 'version', a three-dimensional x gets version 3 and any other 2.
  desc.version = o.version != 0 ? o.version : (nrlzns > 1 || ndims == 3 ? 3 : 2);
  desc.ndim = ndims == 3 ? 3 : 2;
  desc.nrlzns = nrlzns;
  desc.nchan = nchan;
  desc.length = length;
  desc.format = o.format;
  desc.domain_name = o.domain;
  desc.comment = o.comment;
  desc.wide_numbers = true;
  desc.incr_wide = o.increment;
  desc.start_wide = o.start;
  desc.names = names.data();
  desc.name_count = names.size();
  // A single minimum and maximum serve every channel.
  if (o.mins.size() != o.maxs.size())
    return fail(e, "quivsave ERROR: %s: 'min' and 'max' are given together, with as many numbers.", file.c_str());
  // With 8 channels, one minimum and maximum become eight equal pairs; with 100 channels, one pair
  // is kept as it is.
  const std::size_t stored = static_cast<std::size_t>(nchan > 64 ? 1 : nchan);
  if (o.mins.size() == 1 && stored > 1) {
    o.mins.assign(stored, o.mins[0]);
    o.maxs.assign(stored, o.maxs[0]);
  }
  // Taken only after the lists have their final size, since assign may move their storage.
  desc.mins = o.mins.data();
  desc.maxs = o.maxs.data();
  desc.range_count = o.mins.size();

  task_runner threads;
  const task_runner* runner = module_task_runner(threads);
  // Integer arrays too are handed over as physical values, not as codes already in the file's
  // format.
  const sample_values physical = sample_values::physical;
  qvr_output out;
  write_status s = out.open(file.c_str(), o.append ? output_mode::append : output_mode::create);
  if (s.ok()) {
    // Each class must be paired with a type of the same element size, as rows_of reinterprets the
    // raw data. Logicals take one byte each and are read as uint8.
    switch (kind) {
      case mxDOUBLE_CLASS: s = write_case(out, desc, rows_of<double>(x, length, nchan), physical, runner); break;
      case mxSINGLE_CLASS: s = write_case(out, desc, rows_of<float>(x, length, nchan), physical, runner); break;
      case mxINT8_CLASS: s = write_case(out, desc, rows_of<std::int8_t>(x, length, nchan), physical, runner); break;
      case mxINT16_CLASS: s = write_case(out, desc, rows_of<std::int16_t>(x, length, nchan), physical, runner); break;
      case mxUINT16_CLASS: s = write_case(out, desc, rows_of<std::uint16_t>(x, length, nchan), physical, runner); break;
      case mxUINT8_CLASS:
      case mxLOGICAL_CLASS: s = write_case(out, desc, rows_of<std::uint8_t>(x, length, nchan), physical, runner); break;
      default:
        // Reached by a class such as int32 when 'format' was given. Returning here skips the
        // commit.
        return fail(e,
                    "quivsave ERROR: %s: x of class %s is not written: use double, single, int8, int16, uint16, "
                    "uint8 or logical.",
                    file.c_str(), mxGetClassName(x));
    }
  }
  // Commits only after a complete write. A failure to open, write or commit ends in the same s and
  // is described below.
  if (s.ok()) s = out.commit();
  if (s.ok()) return true;
  char why[1024];
  describe_write_status(s, 1, why, sizeof why);
  std::snprintf(e.text, sizeof e.text, "quivsave ERROR: %s: %s.", file.c_str(), why);
  return false;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  (void)plhs;
  call_error e;
  // Checked first, so a call that asks for a result writes nothing.
  if (nlhs > 0) {
    mexErrMsgTxt("quivsave ERROR: quivsave gives no output.");
    return;
  }
  if (!write_call(nrhs, prhs, e)) mexErrMsgTxt(e.text);
}
