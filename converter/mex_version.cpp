// The Linux binding: besides the entry point, MATLAB looks up mexVersion in a
// module to learn what interface it was built for. Compiled into the Linux
// module only.

extern "C" const char* mexVersion();

extern "C" const char* mexVersion() { return "MATLAB R12 native"; }
