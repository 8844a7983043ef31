#pragma once

#include <QDate>
#include <QFile>
#include <QList>
#include <QString>

// The lunar months of 1900-2100 read straight from the published year table
// (tests/data/lunar-years-1900-2100.txt), without the program's lunar code: what expansions are
// checked against.
struct ReferenceMonth
{
    int year, month;
    bool leap;
    QDate first;
    int length;
};

inline QList<ReferenceMonth> ReadReferenceMonths()
{
    QList<ReferenceMonth> months;
    QFile file(QStringLiteral(ZAVU_TEST_DATA "/lunar-years-1900-2100.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return months;
    QDate day(1900, 1, 31); // 正月初一 of lunar year 1900, as the file's head says
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split(' ');
        const int year = fields[0].toInt();
        bool ok = false;
        const long entry = fields[1].toLong(&ok, 16);
        // Below 0x1000: twelve months, bit 11 the first, a set bit 30 days. From 0x10000: thirteen
        // months in bits 12..0, the leap month after month entry >> 16.
        const bool thirteen = entry >= 0x10000;
        const int leapAfter = thirteen ? int(entry >> 16) : 0;
        const int count = thirteen ? 13 : 12;
        int month = 0;
        for (int i = 0; i < count; ++i) {
            const bool leap = thirteen && i == leapAfter;
            if (!leap)
                ++month;
            const int length = (entry >> (count - 1 - i)) & 1 ? 30 : 29;
            months.append({year, month, leap, day, length});
            day = day.addDays(length);
        }
    }
    return months;
}
