#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdio>

// What the command forms print: UTF-8 text and JSON string literals.

void Write(std::FILE *stream, const QString &text);
void WriteBytes(std::FILE *stream, QByteArrayView bytes);

// Why the first write to stream that failed failed (an errno value); 0 when none failed, or when a
// failure came from elsewhere (a flush).
int WriteError(std::FILE *stream);

// text as a JSON string literal, quotes included.
QString JsonString(const QString &text);
