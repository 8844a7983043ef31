#pragma once

#include "http.h"

#include <QByteArrayView>
#include <QString>

#include <functional>

// Copies the body of one HTTP resource into a file, following redirects (301, 302, 303) itself, to
// http and https URLs only, at most 10 in a row. The file is written under a temporary name in the
// same directory and renamed into place only once the whole body has arrived, so that a failed
// transfer leaves no file; it is stamped with the answer's Last-Modified time. When the destination
// exists, the request asks as a browser would (Accept and User-Agent headers).
//
// Returns true when the server answered 200 or 304, whether or not the file could be written (error
// then says why not); an empty path writes nothing. A URL without a scheme is read as http. When
// accept is given, a body it refuses is not written either (error says so).
using BodyCheck = std::function<bool(QByteArrayView body)>;
bool DownloadFile(const QString &url, const QString &path,
                  const HttpOptions &options = DefaultDownloadOptions(), QString *error = nullptr,
                  const BodyCheck &accept = {});
