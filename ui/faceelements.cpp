/*
 * Holds the face as a table with one row per element: its names, template fields, record rule and
 * built-in look. MakeFaceElements writes the rows; Placed fills in the element, kind and
 * rectangle, TextLine and Button add what their kind needs, and WithShadow and WithAccent are
 * wrapped around where a row wants them. FaceElements builds the table on its first call, and
 * FaceElementOf searches it. The order of the rows matters twice: it is the drawing order, and the
 * first row is what a failed search returns.
 */
#include "faceelements.h"

#include <array>

namespace {

// The pixels are an offset on top of the share: the two buttons' left edges have the same 204/257
// and differ by the close button's 26 pixels alone.
LayoutLength Fraction(int numerator, int denominator, int pixels = 0)
{
    return {numerator, denominator, pixels};
}

// The share is 0/1, so the pixels alone count and the denominator is not zero.
LayoutLength Pixels(int pixels)
{
    return {0, 1, pixels};
}

// An element at left, top, width, height.
ElementLayout Placed(Element element, ElementKind kind, const std::array<LayoutLength, 4> &rect)
{
    ElementLayout entry;
    entry.element = element;
    entry.kind = kind;
    entry.left = rect[0];
    entry.top = rect[1];
    entry.width = rect[2];
    entry.height = rect[3];
    return entry;
}

// The one grey fills red, green and blue alike: 255 is white, 51 a dark grey. The text is a
// template, whose %1 and %2 stand for the fields of the element's row in their order.
ElementLayout TextLine(Element element, std::array<LayoutLength, 4> rect, const QString &family, int pixels,
                       int weight, int grey, Qt::Alignment alignment, const QString &text)
{
    ElementLayout entry = Placed(element, ElementKind::Text, rect);
    entry.fontFamily = family;
    entry.fontPixels = pixels;
    entry.fontWeight = weight;
    entry.colour = QColor(grey, grey, grey);
    entry.alignment = alignment;
    entry.text = text;
    return entry;
}

// Without a hoverImage, as for the logo, the entry's hover image is empty.
ElementLayout Button(Element element, std::array<LayoutLength, 4> rect, const QString &image,
                     const QString &hoverImage = {})
{
    ElementLayout entry = Placed(element, ElementKind::Button, rect);
    entry.image = image;
    entry.hoverImage = hoverImage;
    return entry;
}

// Takes the entry by value and returns the changed copy, so a row can wrap it around TextLine in
// place.
ElementLayout WithShadow(ElementLayout entry)
{
    entry.shadow = true;
    return entry;
}

ElementLayout WithAccent(ElementLayout entry, QColor accent)
{
    entry.accent = accent;
    return entry;
}

// The values stand in the order of FaceElement's members, so the two flags after the rule are
// dateLine and then startsHidden. Each row names its element twice, at its head and inside the
// layout, and the two must agree. The order of the fields counts as well: %1 is the first, and the
// wind row needs wind before airQuality, since MergeRecord reads them by position.
std::vector<FaceElement> MakeFaceElements()
{
    using R = WeatherRecord;
    const QString song = QStringLiteral("宋体");
    const QString hei = QStringLiteral("黑体");
    // Shared by the minimise and close buttons, which keeps their tops level.
    const LayoutLength buttonTop = Fraction(14, 200, 4);
    // The right column keeps clear of the rule at its left.
    return {
        {Element::YearMonth,
         QStringLiteral("year-month"),
         QStringLiteral("YM"),
         {&R::year, &R::month},
         RecordRule::WholeDate,
         true,
         false,
         WithShadow(TextLine(Element::YearMonth,
                             {Fraction(40, 253), Fraction(1, 20), Fraction(153, 257), Fraction(32, 200)}, hei,
                             25, 700, 255, Qt::AlignLeft, QStringLiteral("%1年 %2月")))},
        {Element::Minimise,
         QStringLiteral("minimise"),
         QStringLiteral("MIN"),
         {},
         RecordRule::None,
         false,
         false,
         Button(Element::Minimise, {Fraction(204, 257), buttonTop, Pixels(11), Pixels(10)},
                QStringLiteral("Min.png"), QStringLiteral("MinH.png"))},
        // Just right of the minimise button: its width, 11, and a gap of 15.
        {Element::Close,
         QStringLiteral("close"),
         QStringLiteral("Close"),
         {},
         RecordRule::None,
         false,
         false,
         Button(Element::Close, {Fraction(204, 257, 26), buttonTop, Pixels(10), Pixels(10)},
                QStringLiteral("close.png"), QStringLiteral("closeh.png"))},
        {Element::Day,
         QStringLiteral("day"),
         QStringLiteral("D"),
         {&R::day},
         RecordRule::WholeDate,
         true,
         false,
         TextLine(Element::Day, {Fraction(2, 257), Fraction(45, 200), Fraction(120, 257), Fraction(95, 200)},
                  QStringLiteral("Arial"), 82, 700, 129, Qt::AlignLeft, QStringLiteral("%1"))},
        {Element::Lunar,
         QStringLiteral("lunar"),
         QStringLiteral("NMD"),
         {&R::lunarMonth, &R::lunarDay},
         RecordRule::Lunar,
         true,
         false,
         WithAccent(
             TextLine(Element::Lunar,
                      {Fraction(120, 257, 6), Fraction(6, 20), Fraction(132, 257, -8), Fraction(17, 200)},
                      hei, 13, 400, 51, Qt::AlignHCenter, QStringLiteral("农历  %1月%2")),
             QColor(0xb8, 0x23, 0x1d))},
        {Element::Weekday,
         QStringLiteral("weekday"),
         QStringLiteral("WEEKCE"),
         {&R::weekdayCn, &R::weekdayEn},
         RecordRule::WholeDate,
         true,
         false,
         TextLine(Element::Weekday,
                  {Fraction(120, 257, 6), Fraction(89, 200), Fraction(132, 257, -8), Fraction(18, 200)}, hei,
                  14, 700, 74, Qt::AlignHCenter, QStringLiteral("星期%1 %2"))},
        {Element::Logo,
         QStringLiteral("logo"),
         QStringLiteral("QELO"),
         {},
         RecordRule::None,
         false,
         false,
         Button(Element::Logo, {Fraction(178, 257), Fraction(122, 200), Pixels(66), Pixels(31)},
                QStringLiteral("qelo.png"))},
        {Element::Weather,
         QStringLiteral("weather"),
         QStringLiteral("Weather"),
         {&R::weather, &R::temperature},
         RecordRule::Weather,
         false,
         true,
         TextLine(Element::Weather,
                  {Fraction(60, 257), Fraction(154, 200), Fraction(150, 257), Fraction(15, 200)}, hei, 12,
                  400, 51, Qt::AlignLeft, QStringLiteral("今天 %1  %2"))},
        {Element::WindAirQuality,
         QStringLiteral("wind-air-quality"),
         QStringLiteral("WindAndQuaL"),
         {&R::wind, &R::airQuality},
         RecordRule::Wind,
         false,
         true,
         TextLine(Element::WindAirQuality,
                  {Fraction(60, 257), Fraction(173, 200), Fraction(190, 257), Fraction(17, 200)}, hei, 12,
                  400, 51, Qt::AlignLeft, QStringLiteral("%1  空气质量:%2"))},
        {Element::WeatherIcon,
         QStringLiteral("weather-icon"),
         QStringLiteral("WLog"),
         {},
         RecordRule::None,
         false,
         false,
         TextLine(Element::WeatherIcon,
                  {Fraction(20, 257), Fraction(157, 200), Fraction(25, 257), Fraction(25, 200)}, song, 12,
                  400, 255, Qt::AlignLeft, QString())},
    };
}

} // namespace

const std::vector<FaceElement> &FaceElements()
{
    // Built once and kept to the program's end, so references to its rows stay valid.
    static const std::vector<FaceElement> kElements = MakeFaceElements();
    return kElements;
}

const FaceElement &FaceElementOf(Element element)
{
    for (const FaceElement &row : FaceElements()) {
        if (row.element == element)
            return row;
    }
    // An element without a row gets the first one, year-month, as a reference cannot be null; this
    // needs a table that is not empty.
    return FaceElements().front();
}
