// The Windows module's entry point. The module is linked without the C
// runtime's start-up code, which would bring in imports of its own; the C
// runtime DLL initialises itself, and the module has nothing to set up: all
// of its globals are constant-initialised. Every notification is accepted.

extern "C" int __stdcall DllMainCRTStartup(void* instance, unsigned long reason, void* reserved);

extern "C" int __stdcall DllMainCRTStartup(void* instance, unsigned long reason, void* reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return 1;
}
