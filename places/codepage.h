#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Conversions between text and code page 936 (GBK), the code page of the widget's Chinese name
// tables and of Chinese web pages that are not UTF-8. Backed by glibc's iconv; safe to call from any
// thread.

// Encodes text as GBK. A character GBK cannot represent becomes '?', as the Windows conversion does.
QByteArray TextToGbk(QStringView text);

// Decodes GBK bytes. A byte sequence that is not GBK becomes U+FFFD and decoding goes on after it.
QString GbkToText(QByteArrayView bytes);

// Decodes GBK bytes onto the end of text, as GbkToText does, without an intermediate string.
void AppendGbkToText(QString &text, QByteArrayView bytes);

// Turns a NUL-terminated GBK byte string into text (null pointer: empty text).
QString MultiByteToText(const char *bytes);
