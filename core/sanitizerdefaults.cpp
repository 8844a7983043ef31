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

// Qt, xcb, Wayland, GLib and D-Bus are not built with ThreadSanitizer, so the locks inside them are
// invisible: work that Qt hands to its thread pool (image scaling and conversion), its xcb event
// thread or its D-Bus thread, and the queued calls between threads, look unsynchronized. Races
// with a frame in one of those libraries are left out; races between this program's own threads
// that do not pass through them (the HTTP layer's stop, the weather cycle's state) stay checked.
const char *__tsan_default_suppressions() // NOLINT(bugprone-reserved-identifier)
{
    return "race:libQt6*.so\n" // every Qt module and platform plugin (xcb's event-queue thread)
           "race:libxcb.so\n"
           "race:libwayland-client.so\n"
           "race:libglib-2.0.so\n"
           "race:libdbus-1.so\n"
           // The same blindness makes QWaitCondition's own mutex, which only Qt's code locks, look
           // locked twice when a pooled thread is woken (QThreadPool::start, waitForDone).
           "mutex:QWaitCondition::\n";
}

// A test forks (to start the simulator or the program) while its server thread runs; the child only
// calls exec. At its end a program whose helper threads (Qt's D-Bus and pooled threads) still run
// would sleep a second first, which the tests that time the end of the widget would count.
const char *__tsan_default_options() // NOLINT(bugprone-reserved-identifier)
{
    return "die_after_fork=0:atexit_sleep_ms=0";
}

} // extern "C"
