/*
 * Works out what a received record changes on the face, as plain data for the window to apply. A
 * merge copies the record shown, writes the accepted fields into the copy and lists the lines that
 * change, so the caller has to keep the returned record for the next merge. MergeRecord lets the
 * rule of each row in the element table decide, while MergeAirQuality takes the air-quality step;
 * both write the wind line. MarksOf and MonthPalette stand apart and turn an almanac day and the
 * face's look into marks and colours.
 */
#include "faceupdate.h"

#include "drawing.h"
#include "faceelements.h"

#include "calendar/datetexts.h"

namespace {

// A field of the received record is new when it is not empty and differs from the one shown.
bool IsNew(const QString &received, const QString &shown)
{
    return !received.isEmpty() && received != shown;
}

// Each field of row given, and one of them new.
bool WholeChange(const FaceElement &row, const WeatherRecord &received, const WeatherRecord &shown)
{
    // With 2024 and 5 shown, 2024 and 6 is a change: both are given and one differs. An empty year
    // with 6 is none. A row without fields is never changed.
    bool given = true;
    bool changed = false;
    for (QString WeatherRecord::*field : row.fields) {
        given = given && !(received.*field).isEmpty();
        changed = changed || IsNew(received.*field, shown.*field);
    }
    return given && changed;
}

// Copies empty fields too, so callers settle first whether the row changes.
void CopyFields(const FaceElement &row, const WeatherRecord &from, WeatherRecord &to)
{
    for (QString WeatherRecord::*field : row.fields)
        to.*field = from.*field;
}

LineUpdate WindLineUpdate(const SkinLayout &layout, const QString &wind, const QString &airQuality)
{
    const WindLine line = MakeWindLine(layout.element(Element::WindAirQuality).text, wind, airQuality);
    return {Element::WindAirQuality, line.text, true, std::pair(line.highlightStart, line.highlightEnd)};
}

} // namespace

WeatherRecord ReportForFace(const WeatherRecord &report)
{
    WeatherRecord record = report;
    // Empty fields count as not given, so WholeChange turns the date rows down.
    for (QString *field : {&record.year, &record.month, &record.day, &record.lunarMonth, &record.lunarDay,
                           &record.weekdayCn, &record.weekdayEn})
        field->clear();
    return record;
}

FaceUpdate MergeRecord(const WeatherRecord &shown, const WeatherRecord &r, const SkinLayout &layout,
                       const IconLookup &iconFile)
{
    FaceUpdate update{shown, {}, false, {}};
    WeatherRecord &s = update.shown;
    for (const FaceElement &row : FaceElements()) {
        switch (row.rule) {
        case RecordRule::None:
            break;
        case RecordRule::WholeDate:
            if (WholeChange(row, r, s)) {
                update.lines.push_back({row.element, ElementText(layout.element(row.element), r), true, {}});
                CopyFields(row, r, s);
            }
            break;
        case RecordRule::Lunar:
            // Outside the lunar table the line says so, and no lunar date of an earlier day stays.
            if (IsOutsideLunarTable(r) || WholeChange(row, r, s)) {
                update.lines.push_back({row.element, ElementText(layout.element(row.element), r), false, {}});
                CopyFields(row, r, s);
            }
            break;
        // Lists no line: only the record takes the new values here.
        case RecordRule::Weather: {
            bool changed = false;
            for (QString WeatherRecord::*field : row.fields)
                changed = changed || IsNew(r.*field, s.*field);
            if (changed)
                CopyFields(row, r, s);
            break;
        }
        case RecordRule::Wind: {
            QString WeatherRecord::*wind = row.fields.at(0);
            if (IsNew(r.*wind, s.*wind)) {
                // The air-quality word is the one already shown; a new one comes in through
                // MergeAirQuality.
                update.lines.push_back(WindLineUpdate(layout, r.*wind, s.*row.fields.at(1)));
                s.*wind = r.*wind;
            }
            break;
        }
        }
    }
    if (!r.comingDays.empty() && r.comingDays != s.comingDays) {
        s.comingDays = r.comingDays;
        update.comingDaysChanged = true;
    }
    if (IsNew(r.iconCode, s.iconCode)) {
        // The code is stored only once its file is found, so until then the same code still counts
        // as new.
        if (QString icon = iconFile(r.iconCode); !icon.isEmpty()) {
            update.iconFile = std::move(icon);
            s.iconCode = r.iconCode;
        }
    }
    return update;
}

FaceUpdate MergeAirQuality(const WeatherRecord &shown, const WeatherRecord &r, const SkinLayout &layout,
                           bool hasWindLine)
{
    FaceUpdate update{shown, {}, false, {}};
    WeatherRecord &s = update.shown;
    if (!r.airQualityDetail.index.isEmpty())
        s.airQualityDetail = r.airQualityDetail;
    // Without a wind line the word is not stored either, and still counts as new in a later merge.
    if (IsNew(r.airQuality, s.airQuality) && hasWindLine) {
        s.airQuality = r.airQuality;
        update.lines.push_back(WindLineUpdate(layout, r.wind, r.airQuality));
        // Keeps the record in step with the line just written, against which MergeRecord compares
        // the next wind.
        s.wind = r.wind;
    }
    return update;
}

AlmanacMarks MarksOf(const Almanac &almanac, QDate date)
{
    const auto day = almanac.day(date);
    AlmanacMarks marks;
    if (!day)
        return marks;
    marks.accent = Almanac::Highlight(*day);
    if (day->holiday.mark == HolidayMark::Rest)
        marks = {marks.accent, QStringLiteral("休"), kRestBadgeColour};
    else if (day->holiday.mark == HolidayMark::Work)
        marks = {marks.accent, QStringLiteral("班"), kWorkBadgeColour};
    return marks;
}

MonthView::Palette MonthPalette(const QImage &background, const SkinLayout &layout)
{
    MonthView::Palette palette;
    if (!background.isNull()) {
        const qreal ratio = background.devicePixelRatio();
        // pixelColor counts device pixels: 12 logical ones down is row 18 at a ratio of 1.5. Half
        // the width and three fifths of the height are shares of the image's own size and need no
        // ratio.
        palette.header = background.pixelColor(int(background.width() / 2), int(12 * ratio));
        palette.paper = background.pixelColor(int(background.width() / 2), int(background.height() * 3 / 5));
        palette.header.setAlpha(255);
        palette.paper.setAlpha(255);
    }
    palette.text = layout.element(Element::Weekday).colour;
    // Without a valid accent the palette keeps its own.
    if (const QColor accent = layout.element(Element::Lunar).accent; accent.isValid())
        palette.accent = accent;
    return palette;
}
