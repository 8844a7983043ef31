#pragma once

#include "core/weatherrecord.h"

#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

struct Rect;

// What the calendar window is made of. The values are the names code uses; the table of the face's
// elements (FaceElements in faceelements.h) gives each its names, its drawing order and what it
// shows.
enum class Element {
    YearMonth,
    Minimise,
    Close,
    Day,
    Lunar,
    Weekday,
    Logo,
    Weather,
    WindAirQuality,
    WeatherIcon,
};

enum class ElementKind {
    Text,   // the mouse falls through to the window, which drags
    Button, // takes clicks and shows its hover face
};

// A length along one side of the window: that side times numerator / denominator (integer
// arithmetic, rounding down), plus whole pixels.
struct LayoutLength
{
    int numerator = 0;
    int denominator = 1;
    int pixels = 0;

    int of(int side) const { return side * numerator / denominator + pixels; }
    friend bool operator==(const LayoutLength &, const LayoutLength &) = default;
};

// One element of a skin: where it sits, how its text looks and what images it shows.
struct ElementLayout
{
    Element element = Element::YearMonth;
    ElementKind kind = ElementKind::Text;
    // Left and width along the window's width, top and height along its height.
    LayoutLength left, top, width, height;
    QString fontFamily = QStringLiteral("宋体");
    int fontPixels = 12;
    int fontWeight = 400; // 400 normal, 700 bold
    QColor colour = Qt::white;
    QColor accent = QColor(0xc8, 0x32, 0x2b); // a second part of the line that stands out (a festival)
    Qt::Alignment alignment = Qt::AlignLeft;  // left or centred
    bool shadow = false;
    QString image;      // file in the skin folder: a button's face
    QString hoverImage; // ... and its face under the mouse
    QString text;       // the line's template: %1, %2 stand for the values TemplateValues gives

    friend bool operator==(const ElementLayout &, const ElementLayout &) = default;
};

// A skin: its background and its elements, in drawing order.
struct SkinLayout
{
    QString background = QStringLiteral("bk.png");
    std::vector<ElementLayout> elements;

    const ElementLayout &element(Element element) const;
};

// The name an element has in a skin file ("year-month") and as a widget ("YM").
QString SectionName(Element element);
QString ObjectName(Element element);

// The face the program was drawn with; a skin file changes only what it names.
SkinLayout BuiltInSkinLayout();

// The layout of a skin file (skin.ini in a skin folder): the built-in layout with the file's values
// over it. Each line the file gets wrong is described in problems ("skin.ini:7: ...") and changes
// nothing; a missing file is no problem.
SkinLayout ReadSkinLayout(const QString &file, QStringList *problems);

// Where entry puts its element in a window of the given size.
Rect ElementRect(const ElementLayout &entry, QSize window);

// The template with %1 ... %9 replaced by the values, in one pass (a value is never read as a
// template); a number without a value stays as it is.
QString FillTemplate(const QString &textTemplate, const QStringList &values);

// The values an element's template is filled with, from record; empty for elements without text.
QStringList TemplateValues(Element element, const WeatherRecord &record);

// The text entry shows for record; the lunar line of a date outside the lunar table says so instead of
// filling its template.
QString ElementText(const ElementLayout &entry, const WeatherRecord &record);

// The weather line for record's weather, which arrived on the day arrived: as the template says on
// the day it arrived; on a later day shown, its 今天 (or, without one, its start) names that day
// instead (昨天, 前天, then its date), so that old weather never passes for today's.
QString WeatherLineText(const QString &textTemplate, const WeatherRecord &record, QDate arrived, QDate shown);

// The wind line: the wind alone until an air-quality word is known, then the template filled with
// both, the word's place in it being where its box goes (start == end: no box).
struct WindLine
{
    QString text;
    int highlightStart = 0;
    int highlightEnd = 0;
};
WindLine MakeWindLine(const QString &textTemplate, const QString &wind, const QString &airQuality);
