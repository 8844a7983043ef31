#pragma once

#include <QtGlobal>

#include <chrono>

// The limits of one HTTP transfer, as the settings set them and the network code applies them.

using Milliseconds = std::chrono::milliseconds;

struct HttpTimeouts
{
    Milliseconds connect;     // establishing the connection
    Milliseconds send;        // sending the request once connected
    Milliseconds receive;     // waiting for the answer once the request is sent
    Milliseconds dataReceive; // waiting for each further part of the answer
};

struct HttpOptions
{
    HttpTimeouts timeouts;
    qint64 maxBodyBytes; // a larger body fails the transfer
};

inline constexpr qint64 kDefaultMaxBodyBytes = 8 * 1024 * 1024;

// What text fetches and file downloads use unless the settings say otherwise.
inline constexpr HttpOptions kBuiltInFetchOptions{
    {Milliseconds(800'000), Milliseconds(800'000), Milliseconds(800'000), Milliseconds(800'000)},
    kDefaultMaxBodyBytes};
inline constexpr HttpOptions kBuiltInDownloadOptions{
    {Milliseconds(1'800'000), Milliseconds(1'800'000), Milliseconds(1'800'000), Milliseconds(1'800'000)},
    kDefaultMaxBodyBytes};
