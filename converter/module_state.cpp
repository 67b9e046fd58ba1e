/*
 * Defines the state that reading and decoding share, with pointers null and numbers zero at load.
 */
#include "module_state.h"

std::uint32_t case_num = 0;
double* mat_data = nullptr;
const char* qvr_file_name = nullptr;
unsigned char* qvr_data_char = nullptr;
unsigned char* qvr_data_i2 = nullptr;
unsigned char* qvr_data = nullptr;
unsigned char* qvr_data_unsigned = nullptr;
unsigned char* qvr_data_byte = nullptr;
std::int64_t qvr_data_elements = 0;
