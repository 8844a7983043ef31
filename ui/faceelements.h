#pragma once

#include "skinlayout.h"

#include "core/weatherrecord.h"

#include <QString>

#include <vector>

// How a received record changes an element's text (MergeRecord in faceupdate.h).
enum class RecordRule {
    None,      // it shows no record field: a button, the weather icon
    WholeDate, // each of its fields is given and one of them differs: a date line, shown then
    Lunar,     // as WholeDate, or the date lies outside the lunar table; the line shows from the start
    Weather,   // one of its fields differs; the weather line shows them with the updates' status
    Wind,      // its first field differs; the second (the air-quality word) comes with the air quality
};

// One element of the face: everything about it that is not where it sits or how it looks in a skin.
// The table of them (FaceElements) is the one place that lists the face: the names, the built-in
// layout, the template values, what a record changes, the date lines and the lines that wait.
struct FaceElement
{
    Element element;
    QString section;    // its section in skin.ini
    QString objectName; // its widget's name, which --once --print prints: scripts read it
    // The record fields its template's %1, %2, ... stand for.
    std::vector<QString WeatherRecord::*> fields;
    RecordRule rule = RecordRule::None;
    bool dateLine = false;     // a click on it opens the month view, its tip is the almanac's
    bool startsHidden = false; // waits, hidden, for the first weather
    ElementLayout builtIn;     // where it sits and how it looks without a skin file
};

// The face's elements in drawing order (a later one wins where two overlap).
const std::vector<FaceElement> &FaceElements();

// The row of element.
const FaceElement &FaceElementOf(Element element);
