/*
 * Turns a skin file into the layout of the calendar window, and a weather record into the texts
 * its elements show. Reading starts from the built-in layout, made from the table of face
 * elements, and lays the file's accepted values over it line by line, so a partly wrong or absent
 * file still gives a full set of elements. ElementRect then scales an entry to a window size. The
 * text functions share FillTemplate, with TemplateValues choosing which record fields stand behind
 * the numbers for each element.
 */
#include "skinlayout.h"

#include "drawing.h"
#include "faceelements.h"

#include "calendar/datetexts.h"
#include "calendar/lunar.h"
#include "core/iniline.h"
#include "core/printable.h"
#include "core/smallfile.h"

#include <QRegularExpression>

#include <optional>

namespace {

// "N/D", "N/D+P", "N/D-P" or "P".
std::optional<LayoutLength> ReadLength(const QString &text)
{
    // Groups 1 and 2 are the fraction, 3 the sign and 4 the pixels. "1/2-10" gives numerator 1,
    // denominator 2 and pixels -10; "20" skips the fraction and gives 20 pixels over the default
    // 0/1.
    static const QRegularExpression kLength(
        QStringLiteral(R"(^\s*(?:(\d{1,4})\s*/\s*(\d{1,4}))?\s*(?:([+-]?)\s*(\d{1,4}))?\s*$)"));
    const QRegularExpressionMatch match = kLength.match(text);
    // Every part of the pattern is optional, so blank text matches too and has to be turned away
    // separately.
    if (!match.hasMatch() || text.trimmed().isEmpty())
        return std::nullopt;
    LayoutLength length;
    if (match.hasCaptured(1)) {
        length.numerator = match.captured(1).toInt();
        length.denominator = match.captured(2).toInt();
        // LayoutLength::of divides by the denominator, so zero must not get past this point.
        if (length.denominator == 0)
            return std::nullopt;
        // This also catches a denominator of more than four digits: "1/12345" matches as 1/1234
        // followed by an unsigned 5.
        if (match.hasCaptured(4) && match.captured(3).isEmpty())
            return std::nullopt; // "1/2 3": a sign must join a fraction and pixels
    }
    if (match.hasCaptured(4))
        length.pixels = match.captured(4).toInt() * (match.captured(3) == u"-" ? -1 : 1);
    return length;
}

// toInt gives 0 on failure, so ok is tested as well as the range; both limits are inclusive.
std::optional<int> ReadNumber(const QString &text, int minimum, int maximum)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok || number < minimum || number > maximum)
        return std::nullopt;
    return number;
}

// A file name in the skin folder: no directory part.
bool IsPlainFileName(const QString &name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != u"." && name != u"..";
}

// Sets one key of entry from value; empty when it was taken, else what is wrong with it.
QString SetKey(ElementLayout &entry, const QString &key, const QString &value)
{
    // Each branch checks its value before it writes to entry, so a returned message means that
    // entry is unchanged.
    if (key == u"kind") {
        if (value == u"text")
            entry.kind = ElementKind::Text;
        else if (value == u"button")
            entry.kind = ElementKind::Button;
        else
            return QStringLiteral("kind is text or button");
    } else if (key == u"rect") {
        const QStringList parts = value.split(u',');
        std::array<std::optional<LayoutLength>, 4> lengths;
        if (parts.size() != 4)
            return QStringLiteral("rect is left, top, width, height (each N/D+P, N/D or P)");
        // All four lengths are parsed before the first is stored, so a bad height cannot leave a
        // new left beside an old width.
        for (std::size_t i = 0; i < 4; ++i) {
            lengths[i] = ReadLength(parts[qsizetype(i)]);
            if (!lengths[i])
                return QStringLiteral("'%1' is not a length (N/D+P, N/D or P)")
                    .arg(Printable(parts[qsizetype(i)].trimmed()));
        }
        entry.left = *lengths[0];
        entry.top = *lengths[1];
        entry.width = *lengths[2];
        entry.height = *lengths[3];
    } else if (key == u"font") {
        if (value.isEmpty())
            return QStringLiteral("font names a family");
        entry.fontFamily = value;
    } else if (key == u"size") {
        const auto pixels = ReadNumber(value, 1, 500);
        if (!pixels)
            return QStringLiteral("size is a number of pixels from 1 to 500");
        entry.fontPixels = *pixels;
    } else if (key == u"weight") {
        const auto weight = ReadNumber(value, 1, 1000);
        if (!weight)
            return QStringLiteral("weight is a number from 1 to 1000 (400 normal, 700 bold)");
        entry.fontWeight = *weight;
    } else if (key == u"colour" || key == u"color" || key == u"accent") {
        // QColor::fromString also takes colour names and other hex lengths; the pattern limits
        // skins to six digits.
        static const QRegularExpression kHex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
        if (!kHex.match(value).hasMatch())
            return QStringLiteral("%1 is #RRGGBB").arg(key);
        (key == u"accent" ? entry.accent : entry.colour) = QColor::fromString(value);
    } else if (key == u"align") {
        if (value == u"left")
            entry.alignment = Qt::AlignLeft;
        else if (value == u"centre" || value == u"center")
            entry.alignment = Qt::AlignHCenter;
        else
            return QStringLiteral("align is left or centre");
    } else if (key == u"shadow") {
        if (value == u"yes")
            entry.shadow = true;
        else if (value == u"no")
            entry.shadow = false;
        else
            return QStringLiteral("shadow is yes or no");
    } else if (key == u"image" || key == u"hover") {
        if (!IsPlainFileName(value))
            return QStringLiteral("%1 names a file in the skin folder").arg(key);
        (key == u"image" ? entry.image : entry.hoverImage) = value;
    } else if (key == u"text") {
        entry.text = value;
    } else {
        return QStringLiteral("unknown key %1").arg(Printable(key));
    }
    return {};
}

} // namespace

// The reference points into this layout's vector, or to a shared default entry when the element is
// absent, so callers need no null check. It must not be kept beyond the layout or a change to its
// vector.
const ElementLayout &SkinLayout::element(Element element) const
{
    for (const ElementLayout &entry : elements) {
        if (entry.element == element)
            return entry;
    }
    static const ElementLayout kNone;
    return kNone;
}

QString SectionName(Element element)
{
    return FaceElementOf(element).section;
}

QString ObjectName(Element element)
{
    return FaceElementOf(element).objectName;
}

SkinLayout BuiltInSkinLayout()
{
    SkinLayout layout;
    // Table order is kept, since the order of the vector is the order of drawing.
    for (const FaceElement &row : FaceElements())
        layout.elements.push_back(row.builtIn);
    return layout;
}

SkinLayout ReadSkinLayout(const QString &file, QStringList *problems)
{
    SkinLayout layout = BuiltInSkinLayout();
    const SmallFile read = ReadSmallFile(file);
    if (read.status == SmallFile::Status::Missing)
        return layout;
    // The part after the last slash, which prefixes each message: "skin.ini:7: ...".
    const QString name = file.section(u'/', -1);
    // A skin file of random bytes gives a few lines, not one for each of its lines.
    QStringList found;
    const auto problem = [&](int line, const QString &what) {
        found << QStringLiteral("%1:%2: %3").arg(name).arg(line).arg(what);
    };
    const auto report = [&] {
        if (problems)
            *problems << FirstProblems(found, 20);
    };
    if (read.status == SmallFile::Status::Unreadable) {
        // A FIFO or a device is refused without being opened for long: nothing can make the face wait.
        if (problems)
            *problems << read.problem;
        return layout;
    }
    const QList<QByteArray> lines = read.bytes.split('\n');
    // Points into layout.elements, which must therefore not grow or shrink while the lines are
    // read.
    ElementLayout *current = nullptr;
    bool inWindow = false;
    int lineNumber = 0;
    for (const QByteArray &bytes : lines) {
        // Counted before any line is skipped, so the reported numbers match those in an editor.
        ++lineNumber;
        const QString text = QString::fromUtf8(bytes);
        const IniLine line = ReadIniLine(text);
        if (line.kind == IniLine::Kind::Blank || line.kind == IniLine::Kind::Comment)
            continue;
        if (line.kind == IniLine::Kind::Section) {
            const QString &section = line.name;
            // Cleared first, so that keys below an unknown section do not land in the element of
            // the section before it.
            current = nullptr;
            inWindow = section == u"window";
            for (ElementLayout &entry : layout.elements) {
                if (SectionName(entry.element) == section)
                    current = &entry;
            }
            if (!current && !inWindow)
                problem(lineNumber, QStringLiteral("unknown section [%1]").arg(Printable(section)));
            continue;
        }
        if (line.kind == IniLine::Kind::Malformed) {
            problem(lineNumber, QStringLiteral("not a KEY = VALUE line: %1").arg(Printable(text.trimmed())));
            continue;
        }
        const QString &key = line.name;
        const QString &value = line.value; // a quoted template keeps its edge spaces
        QString wrong;
        if (inWindow) {
            if (key != u"background")
                wrong = QStringLiteral("unknown key %1").arg(Printable(key));
            else if (!IsPlainFileName(value))
                wrong = QStringLiteral("background names a file in the skin folder");
            else
                layout.background = value;
        } else if (current) {
            // SetKey works on a copy, which replaces the entry only when the value was taken. A
            // key given twice ends with its last accepted value.
            ElementLayout changed = *current;
            wrong = SetKey(changed, key, value);
            if (wrong.isEmpty())
                *current = changed;
        } else {
            continue; // under an unknown section, already reported
        }
        if (!wrong.isEmpty())
            problem(lineNumber, wrong + QStringLiteral("; the built-in value is kept"));
    }
    report();
    return layout;
}

// Position and size are rounded separately. In a window 401 wide, a left and a width of 1/2 each
// give 200, so right is 400, one pixel short of the edge.
Rect ElementRect(const ElementLayout &entry, QSize window)
{
    Rect rect;
    rect.left = entry.left.of(window.width());
    rect.top = entry.top.of(window.height());
    rect.right = rect.left + entry.width.of(window.width());
    rect.bottom = rect.top + entry.height.of(window.height());
    return rect;
}

QString FillTemplate(const QString &textTemplate, const QStringList &values)
{
    QString text;
    text.reserve(textTemplate.size());
    for (qsizetype i = 0; i < textTemplate.size(); ++i) {
        const QChar c = textTemplate[i];
        if (c == u'%' && i + 1 < textTemplate.size()) {
            // digitValue is -1 for a character that is no digit, so "%x", "%0" and numbers beyond
            // the list are copied as they stand. Only one digit is read: "%12" is value 1 followed
            // by a "2".
            const int number = textTemplate[i + 1].digitValue();
            if (number >= 1 && number <= values.size()) {
                text += values[number - 1];
                ++i;
                continue;
            }
        }
        text += c;
    }
    return text;
}

QStringList TemplateValues(Element element, const WeatherRecord &r)
{
    QStringList values;
    // The order of the field pointers in the element's table row decides which value is %1, which
    // %2 and so on.
    for (QString WeatherRecord::*field : FaceElementOf(element).fields)
        values << r.*field;
    return values;
}

QString ElementText(const ElementLayout &entry, const WeatherRecord &record)
{
    // The notice needs both lunar fields to be empty; a record that carries either one fills its
    // template even for a date outside the table.
    if (FaceElementOf(entry.element).rule == RecordRule::Lunar && record.lunarMonth.isEmpty() &&
        record.lunarDay.isEmpty() && IsOutsideLunarTable(record))
        return QString::fromUtf16(kOutsideLunarTable);
    return FillTemplate(entry.text, TemplateValues(entry.element, record));
}

QString WeatherLineText(const QString &textTemplate, const WeatherRecord &record, QDate arrived, QDate shown)
{
    const QString text = FillTemplate(textTemplate, TemplateValues(Element::Weather, record));
    // An invalid date counts as age 0, and a shown day before the arrival gives a negative age;
    // both leave the line as the template has it.
    const qint64 age = arrived.isValid() && shown.isValid() ? arrived.daysTo(shown) : 0;
    if (age <= 0)
        return text;
    // Weather that arrived on 3 March and is shown on 7 March has age 4 and is named "3月3日".
    const QString day = age == 1   ? QStringLiteral("昨天")
                        : age == 2 ? QStringLiteral("前天")
                                   : arrived.toString(QStringLiteral("M月d日"));
    const QString today = QStringLiteral("今天");
    // The word is looked for in the template, not in the filled text, so a 今天 inside a weather
    // value is left alone. Only its first occurrence is replaced.
    const qsizetype at = textTemplate.indexOf(today);
    if (at < 0)
        return day + u' ' + text;
    return FillTemplate(QString(textTemplate).replace(at, today.size(), day),
                        TemplateValues(Element::Weather, record));
}

WindLine MakeWindLine(const QString &textTemplate, const QString &wind, const QString &airQuality)
{
    // Without an air-quality word the template is not used at all, so none of its fixed text
    // appears.
    if (airQuality.isEmpty())
        return {wind, 0, 0};
    WindLine line{FillTemplate(textTemplate, {wind, airQuality}), 0, 0};
    const qsizetype word = textTemplate.indexOf(QStringLiteral("%2"));
    if (word >= 0) {
        // Filling just the part before %2 gives the word's place in the finished text. With the
        // template "%1 空气%2", wind "北风3级" and air quality "良", that part is 4 + 1 + 2 = 7
        // characters, so the range is 7 to 8, end exclusive. A template without %2 keeps 0, 0 and
        // gets no box.
        line.highlightStart = int(FillTemplate(textTemplate.left(word), {wind, airQuality}).size());
        line.highlightEnd = line.highlightStart + int(airQuality.size());
    }
    return line;
}
