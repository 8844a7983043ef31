#pragma once

#include <QString>

#include <cstdio>

// What the command forms print: UTF-8 text and JSON string literals.

void Write(std::FILE *stream, const QString &text);

// text as a JSON string literal, quotes included.
QString JsonString(const QString &text);
