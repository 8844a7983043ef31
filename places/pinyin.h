#pragma once

#include <QByteArray>
#include <QStringView>

// Spells text in pinyin by the GB2312 code order: each first-level GB2312 character becomes its
// syllable in lower-case ASCII without tone marks or separators (ü as v), ASCII passes unchanged,
// symbols produce nothing and second-level characters (filed by radical, not pinyin) all give "zuo".
// Returns the bytes (ASCII for any text that GBK holds); empty when the result is nothing.
QByteArray HanziToPinyin(QStringView text);
