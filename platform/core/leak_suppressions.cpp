// Leak-checker suppressions for memory that system libraries under the platform layer keep for
// the whole process: the desktop's D-Bus library keeps a buffer from its first connection
// (SDL's video and audio start-up open one), and fontconfig loses a few hundred bytes once
// while it parses the system's configuration. Neither is ours to free.
//
// Only AddressSanitizer builds compile this file, and they link it into every program that
// uses the platform library: as an archive member it would be left out, since the sanitizer
// runtime already defines the symbol weakly.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:libfontconfig.so\n";
}
