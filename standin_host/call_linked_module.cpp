// For programs that link the module in: its entry point is mexFunction.
#include "mex.h"
#include "standin_host.h"

namespace standin {

call_result call_quivload(int nlhs, const std::vector<value>& inputs, const call_options& options) {
  return call_entry(&mexFunction, nlhs, inputs, options);
}

}  // namespace standin
