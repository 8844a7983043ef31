/*
 * Loads libcurl at run time and hands out its functions as a table of pointers. Curl() runs Load()
 * once and keeps the result for the life of the program, whether loading succeeded or not, so a
 * failure is not retried. Callers have to look at loaded before using a pointer.
 */
#include "curlapi.h"

#include <dlfcn.h>

#include <mutex>

namespace {

// The soname of the libcurl this was built against (Debian's libcurl4).
constexpr const char *kLibrary = "libcurl.so.4";

// Every early return leaves loaded false and says why in error. Some pointers may be set by then,
// so a non-null pointer is no proof that the library is usable.
CurlApi Load()
{
    CurlApi api;
    void *library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL); // kept for the program's life
    if (!library) {
        api.error = QStringLiteral("cannot load %1: %2")
                        .arg(QLatin1StringView(kLibrary), QString::fromLocal8Bit(dlerror()));
        return api;
    }
    bool complete = true;
    // One missing symbol makes complete false for good, yet the remaining names are still looked
    // up.
    const auto bind = [&](auto &function, const char *name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
        complete = complete && function != nullptr;
    };
    bind(api.global_init, "curl_global_init");
    bind(api.easy_init, "curl_easy_init");
    bind(api.easy_cleanup, "curl_easy_cleanup");
    bind(api.easy_setopt, "curl_easy_setopt");
    bind(api.easy_getinfo, "curl_easy_getinfo");
    bind(api.easy_strerror, "curl_easy_strerror");
    bind(api.multi_init, "curl_multi_init");
    bind(api.multi_cleanup, "curl_multi_cleanup");
    bind(api.multi_add_handle, "curl_multi_add_handle");
    bind(api.multi_remove_handle, "curl_multi_remove_handle");
    bind(api.multi_perform, "curl_multi_perform");
    bind(api.multi_poll, "curl_multi_poll");
    bind(api.multi_info_read, "curl_multi_info_read");
    bind(api.slist_append, "curl_slist_append");
    bind(api.slist_free_all, "curl_slist_free_all");
    bind(api.getdate, "curl_getdate");
    if (!complete) {
        api.error = QStringLiteral("%1 lacks functions this program needs").arg(QLatin1StringView(kLibrary));
        return api;
    }
    // libcurl has to be initialised before its other functions are used, so loaded is set only
    // after this succeeds.
    if (api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        api.error = QStringLiteral("libcurl did not initialise");
        return api;
    }
    api.loaded = true;
    return api;
}

} // namespace

const CurlApi &Curl()
{
    static std::once_flag once;
    static CurlApi api;
    // Threads that arrive during the first call wait here until the table is filled.
    std::call_once(once, [] { api = Load(); });
    return api;
}
