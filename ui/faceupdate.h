#pragma once

#include "monthview.h"
#include "skinlayout.h"

#include "calendar/almanac.h"
#include "core/weatherrecord.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// What a received record changes on the face, worked out without a window: the window applies the
// result to its elements. Each rule here is a plain function, which tests call with records.

// The text one line of the face takes.
struct LineUpdate
{
    Element element = Element::YearMonth;
    QString text;
    bool show = true; // the line shows from now on (a line that waited hidden appears)
    // The air-quality word's box in the wind line, where the line has one.
    std::optional<std::pair<int, int>> highlight;

    friend bool operator==(const LineUpdate &, const LineUpdate &) = default;
};

// The record shown after a merge, and what changes on the face with it.
struct FaceUpdate
{
    WeatherRecord shown;
    std::vector<LineUpdate> lines;  // in drawing order
    bool comingDaysChanged = false; // the month view gets the coming days anew
    QString iconFile;               // the weather icon to show; empty: the icon stays as it is
};

// The icon file for an icon code; empty when there is none.
using IconLookup = std::function<QString(const QString &iconCode)>;

// A weather cycle's record as the face takes it: without its date fields. The face's date is the
// local clock's, which the date watcher turns at midnight, while a report's date is its service's
// (the built-in gateway's is Beijing's), another day west or east of it: the date lines never go back
// to an earlier day, nor forward before midnight here.
WeatherRecord ReportForFace(const WeatherRecord &report);

// Merges received into shown, by each element's rule (RecordRule): a field that is empty, or equal
// to the one shown, changes nothing; the lines are filled from the layout's templates. The icon code
// is taken only where iconFile finds its file.
FaceUpdate MergeRecord(const WeatherRecord &shown, const WeatherRecord &received, const SkinLayout &layout,
                       const IconLookup &iconFile);

// Merges an air-quality step's record: its index and category when it gives an index, and, where the
// face has a wind line (hasWindLine), a new air-quality word with the wind it came with.
FaceUpdate MergeAirQuality(const WeatherRecord &shown, const WeatherRecord &received,
                           const SkinLayout &layout, bool hasWindLine);

// What the almanac adds to the date lines for a day: the festival or term after the lunar date (its
// accent) and the day's 休 or 班 badge on the day's figure.
struct AlmanacMarks
{
    QString accent;
    QString badge;
    QColor badgeColour;

    friend bool operator==(const AlmanacMarks &, const AlmanacMarks &) = default;
};
AlmanacMarks MarksOf(const Almanac &almanac, QDate day);

// The month view's colours from the face's: its title band and its paper sampled from the background
// (none: the view's own), the weekday line's colour for the text and the lunar line's accent.
MonthView::Palette MonthPalette(const QImage &background, const SkinLayout &layout);
