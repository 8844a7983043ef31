#pragma once

#include <curl/curl.h>

#include <QString>

// libcurl, loaded when the first transfer needs it instead of with the program, so that the widget's
// first paint does not wait for it and the libraries it brings (TLS, Kerberos, LDAP, SSH, ...). The
// first call loads it and runs curl_global_init, once, whichever thread calls first; every call
// after that returns the same functions.
struct CurlApi
{
    bool loaded = false;
    QString error; // why it could not be loaded

    // libcurl's own names, without their curl_ prefix, so that a call reads as libcurl documents it.
    // NOLINTBEGIN(readability-identifier-naming)
    CURLcode (*global_init)(long flags) = nullptr;
    CURL *(*easy_init)() = nullptr;
    void (*easy_cleanup)(CURL *easy) = nullptr;
    CURLcode (*easy_setopt)(CURL *easy, CURLoption option, ...) = nullptr;
    CURLcode (*easy_getinfo)(CURL *easy, CURLINFO info, ...) = nullptr;
    const char *(*easy_strerror)(CURLcode code) = nullptr;
    CURLM *(*multi_init)() = nullptr;
    CURLMcode (*multi_cleanup)(CURLM *multi) = nullptr;
    CURLMcode (*multi_add_handle)(CURLM *multi, CURL *easy) = nullptr;
    CURLMcode (*multi_remove_handle)(CURLM *multi, CURL *easy) = nullptr;
    CURLMcode (*multi_perform)(CURLM *multi, int *running) = nullptr;
    CURLMcode (*multi_poll)(CURLM *multi, curl_waitfd extra[], unsigned count, int timeoutMs,
                            int *ready) = nullptr;
    CURLMsg *(*multi_info_read)(CURLM *multi, int *queued) = nullptr;
    curl_slist *(*slist_append)(curl_slist *list, const char *text) = nullptr;
    void (*slist_free_all)(curl_slist *list) = nullptr;
    time_t (*getdate)(const char *text, const time_t *unused) = nullptr;
    // NOLINTEND(readability-identifier-naming)
};

const CurlApi &Curl();
