// Linked into every program of a sanitizer build (ZAVU_SANITIZE): the sanitizers read these
// defaults at start, before any environment setting, so tests, the widget and the fuzz targets all
// run alike however they are started.

extern "C" {

// Stack traces with every UBSan report.
const char *__ubsan_default_options() // NOLINT(bugprone-reserved-identifier)
{
    return "print_stacktrace=1";
}

// System libraries keep allocations for the life of the process that LeakSanitizer, which runs at
// exit, reports as lost; only those are left out.
const char *__lsan_default_suppressions() // NOLINT(bugprone-reserved-identifier)
{
    return "leak:libdbus-1.so\n"
           "leak:libfontconfig.so\n";
}

} // extern "C"
