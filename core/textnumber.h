#pragma once

#include <QStringView>

// The leading decimal integer of text, read as C's atoi reads it (leading blanks, an optional sign,
// digits up to the first other character; no digits: 0), saturating instead of overflowing.
int LeadingInteger(QStringView text);
