#include "monthview.h"

#include "eventmarks.h"
#include "monthpicker.h"

#include "calendar/datetexts.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainterPath>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>

namespace {

// The panel's layout, in logical pixels.
constexpr int kMargin = 8;
constexpr int kHeaderHeight = 40;
constexpr int kButtonSide = 24;
constexpr int kWeekdayTop = 44;
constexpr int kWeekdayHeight = 20;
constexpr int kGridTop = kWeekdayTop + kWeekdayHeight + 2;
constexpr int kCellWidth = (MonthView::kWidth - 2 * kMargin) / 7;
constexpr int kCellHeight = 42;
constexpr int kFooterTop = kGridTop + 6 * kCellHeight + 8;
constexpr int kFooterLine = 20;
constexpr int kEventsTop = MonthView::kHeightWithoutWeather;
constexpr int kCornerRadius = 6;
constexpr int kWeatherIconSide = 24;
// The coming days the weather strip shows.
constexpr std::size_t kWeatherDays = 3;
// The least contrast of a colour to the paper under it: of the texts to be read, and of the
// neighbouring months' days, which are dimmed. The strokes of small glyphs are thinner than a pixel
// and drawn lighter than their colour: 13:1 gives about 5:1 in their drawn middles (4.5:1 is the
// least for reading), 6.5:1 about 3.3:1 (3:1 to stand apart from the paper).
constexpr double kReadableContrast = 13;
constexpr double kDimmedContrast = 6.5;
// How far the neighbouring months' days are dimmed towards the paper, before that least contrast.
constexpr double kDimmedOpacity = 0.45;
// The least contrast of a mark, which is no text (3:1 for graphics), and of a neighbouring month's.
constexpr double kMarkContrast = 3;
constexpr double kDimmedMarkContrast = 2;
// A cell's text is made smaller down to this height before it is cut.
constexpr int kSmallestLabel = 9;
// ... and an event's line in the footer.
constexpr int kSmallestEventLine = 11;
// The mark of a day with events: a dot this wide, this far into the cell from its top left.
constexpr qreal kMarkDiameter = 5;
constexpr int kMarkInset = 3;
// A long name is cut in the context menu, which would grow as wide as the name.
constexpr qsizetype kLongestMenuName = 24;

struct Fonts
{
    SkinFont title = MakeSkinFont(22, 700, QStringLiteral("黑体"));
    SkinFont small = MakeSkinFont(13, 400, QStringLiteral("黑体"));
    SkinFont button = MakeSkinFont(20, 700, QStringLiteral("黑体"));
    SkinFont weekday = MakeSkinFont(13, 700, QStringLiteral("黑体"));
    SkinFont day = MakeSkinFont(18, 700, QStringLiteral("Arial"));
    SkinFont label = MakeSkinFont(14, 400, QStringLiteral("黑体"));
    SkinFont weekNumber = MakeSkinFont(11, 400, QStringLiteral("Arial"));
    SkinFont badge = MakeSkinFont(11, 700, QStringLiteral("黑体"));
};

// Made on the first use, when the application object exists.
const Fonts &ViewFonts()
{
    static const Fonts kFonts;
    return kFonts;
}

QColor WithAlpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

// Text centred in box on one line, cut short with an ellipsis where it does not fit.
void DrawCentred(QPainter &painter, const QRect &box, const QString &text, const SkinFont &font,
                 QColor colour)
{
    const QString shown = QFontMetrics(font.font).elidedText(text, Qt::ElideRight, box.width());
    painter.setFont(font.font);
    painter.setPen(colour);
    // On whole pixels: a stroke between two rows would be drawn as two lighter ones.
    const QFontMetrics metrics(font.font);
    const int left = box.left() + (box.width() - metrics.horizontalAdvance(shown)) / 2;
    painter.drawText(QPoint(left, box.top() + metrics.ascent()), shown);
}

// A cell's text in box: shortened as calendars do (a festival's name without its 节), then made
// smaller, then cut, but never beyond the box.
void DrawFitted(QPainter &painter, const QRect &box, const QString &text, const SkinFont &font, QColor colour,
                bool festival)
{
    QString shown = text;
    std::optional<SkinFont> fitted = FontToFit(font, shown, box.width(), font.height);
    if (!fitted && festival && ShortFestivalName(text) != text) {
        shown = ShortFestivalName(text);
        fitted = FontToFit(font, shown, box.width(), font.height);
    }
    if (!fitted)
        fitted = FontToFit(font, shown, box.width(), kSmallestLabel);
    const SkinFont &drawn = fitted ? *fitted : ResizedFont(font, kSmallestLabel);
    // A smaller font keeps the middle of the line where it was.
    DrawCentred(painter, box.translated(0, (font.height - drawn.height) / 2), shown, drawn, colour);
}

void DrawLeft(QPainter &painter, const QRect &box, const QString &text, const SkinFont &font, QColor colour)
{
    const QString shown = QFontMetrics(font.font).elidedText(text, Qt::ElideRight, box.width());
    painter.setFont(font.font);
    painter.setPen(colour);
    painter.drawText(box, int(Qt::AlignLeft | Qt::AlignTop), shown);
}

// An event's line in box: made smaller, then cut in the middle, keeping the name and the age.
void DrawEventLine(QPainter &painter, const QRect &box, const QString &text, const SkinFont &font,
                   QColor colour)
{
    const std::optional<SkinFont> fitted = FontToFit(font, text, box.width(), kSmallestEventLine);
    const SkinFont drawn = fitted ? *fitted : ResizedFont(font, kSmallestEventLine);
    const QString shown = QFontMetrics(drawn.font).elidedText(text, Qt::ElideMiddle, box.width());
    // On whole pixels, as the cells' texts; a smaller font keeps the line's middle.
    const int top = box.top() + (font.height - drawn.height) / 2;
    DrawTextAt(painter, QPointF(box.left(), top), shown, drawn, colour);
}

void DrawMark(QPainter &painter, QPointF centre, QColor colour)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(centre, kMarkDiameter / 2, kMarkDiameter / 2);
}

// A name as a menu shows it: not too long, its & not taken for a shortcut's mark.
QString MenuName(const Event &event)
{
    QString name = EventTitle(event);
    if (name.size() > kLongestMenuName)
        name = name.left(kLongestMenuName - 1) + u'…';
    return name.replace(u'&', QStringLiteral("&&"));
}

int MonthNumber(int year, int month)
{
    return year * 12 + month - 1;
}

QString ShortWeekday(QDate date)
{
    return QStringLiteral("周") + WeekdayCn(date.dayOfWeek() % 7);
}

} // namespace

MonthView::MonthView(const Almanac &almanac, Qt::DayOfWeek weekStart, QWidget *parent)
    : QWidget(parent), m_almanac(almanac), m_weekStart(weekStart == Qt::Sunday ? Qt::Sunday : Qt::Monday)
{
    // A popup: no frame, no taskbar entry, the keyboard while open, closed by a click elsewhere.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("zavu 月历"));
    setFocusPolicy(Qt::StrongFocus);
    resize(kWidth, kHeightWithoutWeather);
    setToday(QDate::currentDate());
}

void MonthView::setPalette(const Palette &palette)
{
    m_palette = palette;
    invalidate();
}

void MonthView::setWeekStart(Qt::DayOfWeek weekStart)
{
    m_weekStart = weekStart == Qt::Sunday ? Qt::Sunday : Qt::Monday;
    select(m_selected);
}

void MonthView::setToday(QDate today)
{
    const bool followToday = !m_selected.isValid() || m_selected == m_today;
    m_today = today;
    if (followToday && select(today))
        return;
    if (select(m_selected))
        return;
    // A clock outside the months shown: the nearest end.
    select(today < QDate(kFirstGridYear, kFirstGridMonth, 1) ? QDate(kFirstGridYear, kFirstGridMonth, 1)
                                                             : QDate(kLastGridYear, kLastGridMonth, 31));
}

void MonthView::setComingDays(const std::vector<ComingDay> &days)
{
    m_comingDays.clear();
    for (const ComingDay &day : days) {
        if (day.forecast.date > m_today && m_comingDays.size() < kWeatherDays)
            m_comingDays.push_back(day);
    }
    fitSize();
    invalidate();
}

void MonthView::setEvents(const QList<Event> &events)
{
    m_events = events;
    expandEvents(true);
    fitSize();
    invalidate();
}

void MonthView::expandEvents(bool always)
{
    const QDate first = m_grid.cells.front().date;
    const QDate last = m_grid.cells.back().date;
    if (!always && first == m_expandedFirst && last == m_expandedLast)
        return;
    m_expandedFirst = first;
    m_expandedLast = last;
    m_occurrences = m_events.isEmpty() ? QList<Occurrence>() : ExpandEvents(m_events, first, last);
}

QList<int> MonthView::eventsOn(QDate day) const
{
    QList<int> found;
    auto it = std::lower_bound(m_occurrences.begin(), m_occurrences.end(), day,
                               [](const Occurrence &o, QDate date) { return o.date < date; });
    for (; it != m_occurrences.end() && it->date == day; ++it)
        found << it->event;
    return found;
}

QStringList MonthView::dayEventLines() const
{
    const QList<int> found = eventsOn(m_selected);
    QStringList lines;
    for (const int index : found.first(std::min<qsizetype>(found.size(), kEventLines)))
        lines << EventLine(m_events[index], m_selected);
    if (found.size() > kEventLines)
        lines << QStringLiteral("另有%1项").arg(found.size() - kEventLines);
    return lines;
}

void MonthView::setWeekNumbers(bool on)
{
    if (on == m_weekNumbers)
        return;
    m_weekNumbers = on;
    fitSize();
    invalidate();
}

std::array<int, 6> MonthView::rowWeekNumbers() const
{
    std::array<int, 6> numbers{};
    for (std::size_t row = 0; row < numbers.size(); ++row) {
        // Monday first: the row's first day; Sunday first: its second, the Monday its other days share.
        const QDate first = m_grid.cells[row * 7].date;
        numbers[row] = first.addDays(first.dayOfWeek() == Qt::Sunday ? 1 : 0).weekNumber();
    }
    return numbers;
}

void MonthView::fitSize()
{
    const int height =
        kHeightWithoutWeather + (hasEventBand() ? kEventsHeight : 0) + (hasWeather() ? kWeatherHeight : 0);
    const int width = kWidth + (m_weekNumbers ? kWeekNumberWidth : 0);
    if (size() != QSize(width, height))
        resize(width, height);
}

int MonthView::gridLeft() const
{
    return kMargin + (m_weekNumbers ? kWeekNumberWidth : 0);
}

bool MonthView::select(QDate day)
{
    if (!day.isValid())
        return false;
    auto grid = MakeMonthGrid(m_almanac, day.year(), day.month(), m_weekStart, m_today);
    if (!grid)
        return false;
    m_grid = std::move(*grid);
    m_selected = day;
    expandEvents(false);
    invalidate();
    return true;
}

bool MonthView::moveMonths(int months)
{
    const QDate first = QDate(m_selected.year(), m_selected.month(), 1).addMonths(months);
    return select(QDate(first.year(), first.month(), std::min(m_selected.day(), first.daysInMonth())));
}

bool MonthView::canGoBack() const
{
    return MonthNumber(m_grid.year, m_grid.month) > MonthNumber(kFirstGridYear, kFirstGridMonth);
}

bool MonthView::canGoForward() const
{
    return MonthNumber(m_grid.year, m_grid.month) < MonthNumber(kLastGridYear, kLastGridMonth);
}

QRect MonthView::previousButton() const
{
    return {width() - kMargin - 3 * kButtonSide - 8, (kHeaderHeight - kButtonSide) / 2, kButtonSide,
            kButtonSide};
}

QRect MonthView::todayButton() const
{
    return previousButton().translated(kButtonSide + 4, 0);
}

QRect MonthView::nextButton() const
{
    return todayButton().translated(kButtonSide + 4, 0);
}

QRect MonthView::cellRect(int index) const
{
    return {gridLeft() + index % 7 * kCellWidth, kGridTop + index / 7 * kCellHeight, kCellWidth, kCellHeight};
}

QRect MonthView::markRect(int index) const
{
    const QRect cell = cellRect(index);
    const int side = int(std::ceil(kMarkDiameter)) + 2;
    return {cell.left() + kMarkInset - 1, cell.top() + kMarkInset - 1, side, side};
}

int MonthView::cellAt(QPoint pos) const
{
    for (int i = 0; i < int(m_grid.cells.size()); ++i) {
        if (cellRect(i).contains(pos))
            return i;
    }
    return -1;
}

QRect MonthView::weekNumberRect(int row) const
{
    return {kMargin, kGridTop + row * kCellHeight, kWeekNumberWidth - 2, kCellHeight};
}

QRect MonthView::titleRect() const
{
    const int titleWidth = TextWidth(ViewFonts().title, m_grid.title);
    return {kMargin, 6, std::min(titleWidth + 8, previousButton().left() - kMargin), kHeaderHeight - 12};
}

bool MonthView::isPickerOpen() const
{
    return m_picker && m_picker->isVisible();
}

void MonthView::openPicker()
{
    if (!m_picker) {
        m_picker = new MonthPicker(kFirstGridYear, kFirstGridMonth, kLastGridYear, kLastGridMonth, this);
        connect(m_picker, &MonthPicker::chosen, this, [this](int year, int month) {
            moveMonths(MonthNumber(year, month) - MonthNumber(m_grid.year, m_grid.month));
            activateWindow();
            setFocus(Qt::PopupFocusReason);
        });
    }
    m_picker->openAt(mapToGlobal(titleRect().bottomLeft() + QPoint(0, 2)), m_grid.year, m_grid.month);
}

QRect MonthView::Placement(const QRect &anchor, QSize size, const QRect &available)
{
    constexpr int kGap = 4;
    // Slid along the window's edge to stay on the screen.
    const auto alongX = [&](int x) {
        return std::clamp(x, available.left(),
                          std::max(available.left(), available.right() + 1 - size.width()));
    };
    const auto alongY = [&](int y) {
        return std::clamp(y, available.top(),
                          std::max(available.top(), available.bottom() + 1 - size.height()));
    };
    const int alignRight = anchor.right() + 1 - size.width();
    const QRect below(QPoint(alongX(alignRight), anchor.bottom() + 1 + kGap), size);
    const QRect candidates[] = {
        below,
        {QPoint(alongX(alignRight), anchor.top() - kGap - size.height()), size},   // above
        {QPoint(anchor.left() - kGap - size.width(), alongY(anchor.top())), size}, // to its left
        {QPoint(anchor.right() + 1 + kGap, alongY(anchor.top())), size},           // to its right
    };
    for (const QRect &candidate : candidates) {
        if (available.contains(candidate))
            return candidate;
    }
    // Nowhere beside it: below it, moved inside the screen (its top left when the screen is smaller).
    return {QPoint(below.left(), alongY(below.top())), size};
}

void MonthView::openBeside(const QRect &anchor)
{
    const QScreen *screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        setGeometry(Placement(anchor, size(), screen->availableGeometry()));
    show();
    raise();
    activateWindow();
    setFocus(Qt::PopupFocusReason);
    invalidate(); // at the device pixel ratio of the screen it opened on
}

void MonthView::invalidate()
{
    m_stale = true;
    update();
}

const QImage &MonthView::picture() const
{
    if (m_stale) {
        m_picture = compose();
        m_stale = false;
    }
    return m_picture;
}

QImage MonthView::compose() const
{
    QImage picture = NewPicture(width(), height(), devicePixelRatioF());
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    QPainterPath panel;
    panel.addRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), kCornerRadius, kCornerRadius);
    painter.setClipPath(panel);
    painter.fillRect(QRect(0, 0, width(), height()), m_palette.paper);
    painter.fillRect(QRect(0, 0, width(), kHeaderHeight), m_palette.header);
    painter.setClipping(false);
    painter.setPen(QPen(m_palette.header.darker(130), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(panel);

    drawHeader(painter);
    for (int i = 0; i < int(m_grid.cells.size()); ++i)
        drawCell(painter, m_grid.cells[std::size_t(i)], cellRect(i));
    if (m_weekNumbers)
        drawWeekNumbers(painter);
    drawFooter(painter);
    if (hasEventBand())
        drawEvents(painter);
    if (hasWeather())
        drawWeather(painter);
    painter.end();
    return picture;
}

void MonthView::drawHeader(QPainter &painter) const
{
    const Fonts &fonts = ViewFonts();
    DrawLeft(painter, QRect(kMargin + 4, 8, 130, 28), m_grid.title, fonts.title, Qt::white);
    // A small mark after the title says it opens a choice of months.
    {
        const QRect title = titleRect();
        const QPointF tip(title.right() - 1, title.center().y() + 3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(WithAlpha(Qt::white, 200));
        const QPointF mark[] = {tip + QPointF(-3.5, -3), tip + QPointF(3.5, -3), tip};
        painter.drawPolygon(mark, 3);
    }
    const int titleWidth = TextWidth(fonts.title, m_grid.title);
    DrawLeft(painter, QRect(kMargin + 16 + titleWidth, 15, previousButton().left() - titleWidth - 30, 20),
             m_grid.lunarYear, fonts.small, WithAlpha(Qt::white, 220));

    const auto button = [&](const QRect &box, const QString &text, bool enabled) {
        painter.setPen(QPen(WithAlpha(Qt::white, enabled ? 160 : 60), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        const SkinFont &font = text.size() == 1 && text.at(0).unicode() < 0x100 ? fonts.button : fonts.small;
        painter.setFont(font.font);
        painter.setPen(WithAlpha(Qt::white, enabled ? 255 : 90));
        painter.drawText(box, int(Qt::AlignCenter), text);
    };
    button(previousButton(), QStringLiteral("‹"), canGoBack());
    button(todayButton(), QStringLiteral("今"), true);
    button(nextButton(), QStringLiteral("›"), canGoForward());

    for (int i = 0; i < 7; ++i) {
        const QRect box(gridLeft() + i * kCellWidth, kWeekdayTop + 3, kCellWidth, kWeekdayHeight);
        const bool weekend = (m_weekStart % 7 + i) % 7 == 0 || (m_weekStart % 7 + i) % 7 == 6;
        DrawCentred(
            painter, box, m_grid.weekdays[std::size_t(i)], fonts.weekday,
            WithContrast(weekend ? m_palette.accent : m_palette.text, m_palette.paper, kReadableContrast));
    }
    if (m_weekNumbers)
        DrawCentred(painter, weekNumberRect(0).translated(0, kWeekdayTop + 3 - kGridTop),
                    QStringLiteral("周"), fonts.weekday,
                    WithContrast(m_palette.text, m_palette.paper, kReadableContrast));
}

void MonthView::drawWeekNumbers(QPainter &painter) const
{
    const Fonts &fonts = ViewFonts();
    const QColor colour = WithContrast(m_palette.text, m_palette.paper, kReadableContrast);
    const std::array<int, 6> numbers = rowWeekNumbers();
    for (int row = 0; row < 6; ++row)
        DrawCentred(painter, weekNumberRect(row).adjusted(0, 7, 0, 0),
                    QString::number(numbers[std::size_t(row)]), fonts.weekNumber, colour);
    painter.setPen(QPen(WithAlpha(m_palette.text, 60), 1));
    const qreal x = kMargin + kWeekNumberWidth - 1.5;
    painter.drawLine(QPointF(x, kGridTop + 4), QPointF(x, kGridTop + 6 * kCellHeight - 4));
}

void MonthView::drawCell(QPainter &painter, const MonthCell &cell, const QRect &box) const
{
    const Fonts &fonts = ViewFonts();
    const QRectF inner = QRectF(box).adjusted(1.5, 1.5, -1.5, -1.5);
    painter.setPen(Qt::NoPen);
    // The cell's own paper, against which its texts keep their contrast.
    QColor paper = m_palette.paper;
    if (cell.date == m_selected) {
        painter.setBrush(WithAlpha(m_palette.header, 40));
        painter.drawRoundedRect(inner, 4, 4);
        paper = Blend(m_palette.header, m_palette.paper, 40 / 255.0);
    } else if (cell.weekend && cell.inMonth) {
        painter.setBrush(WithAlpha(m_palette.accent, 14));
        painter.drawRoundedRect(inner, 4, 4);
        paper = Blend(m_palette.accent, m_palette.paper, 14 / 255.0);
    }
    if (cell.today) {
        painter.setPen(QPen(m_palette.accent, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(inner, 4, 4);
    }

    // Readable, or for the neighbouring months' days dimmed towards the paper but still apart from it.
    const auto shade = [&](QColor colour) {
        return cell.inMonth ? WithContrast(colour, paper, kReadableContrast)
                            : WithContrast(Blend(colour, paper, kDimmedOpacity), paper, kDimmedContrast);
    };
    const QColor number = cell.weekend || cell.mark == HolidayMark::Rest ? m_palette.accent : m_palette.text;
    DrawCentred(painter, box.adjusted(0, 4, 0, 0), QString::number(cell.date.day()), fonts.day,
                shade(number));
    const bool coloured =
        cell.labelKind == MonthCell::Label::Festival || cell.labelKind == MonthCell::Label::Term;
    const QColor label = coloured ? m_palette.accent : m_palette.text.lighter(125);
    DrawFitted(painter, box.adjusted(1, 25, -1, 0), cell.label, fonts.label, shade(label),
               cell.labelKind == MonthCell::Label::Festival);

    if (cell.mark != HolidayMark::None) {
        constexpr int kSide = 13;
        const QRectF badge(box.right() - kSide - 1, box.top() + 2, kSide, kSide);
        DrawBadge(painter, badge,
                  cell.mark == HolidayMark::Rest ? QStringLiteral("休") : QStringLiteral("班"), fonts.badge,
                  WithAlpha(cell.mark == HolidayMark::Rest ? kRestBadgeColour : kWorkBadgeColour,
                            cell.inMonth ? 255 : 120));
    }
    if (!m_occurrences.isEmpty() && !eventsOn(cell.date).isEmpty()) {
        // In the accent's own red: the contrast of a text would make it near black.
        const QColor mark = cell.inMonth ? WithContrast(m_palette.accent, paper, kMarkContrast)
                                         : WithContrast(Blend(m_palette.accent, paper, kDimmedOpacity), paper,
                                                        kDimmedMarkContrast);
        DrawMark(
            painter,
            QRectF(box.left() + kMarkInset, box.top() + kMarkInset, kMarkDiameter, kMarkDiameter).center(),
            mark);
    }
}

void MonthView::drawFooter(QPainter &painter) const
{
    const Fonts &fonts = ViewFonts();
    painter.setPen(QPen(WithAlpha(m_palette.text, 60), 1));
    painter.drawLine(QPointF(kMargin, kFooterTop - 4.5), QPointF(width() - kMargin, kFooterTop - 4.5));
    const QStringList lines = DayFooter(m_almanac, m_selected, m_today);
    for (int i = 0; i < int(lines.size()); ++i)
        DrawLeft(painter,
                 QRect(kMargin + 4, kFooterTop + i * kFooterLine, width() - 2 * kMargin - 8, kFooterLine),
                 lines[i], fonts.small, WithContrast(m_palette.text, m_palette.paper, kReadableContrast));
}

void MonthView::drawEvents(QPainter &painter) const
{
    const Fonts &fonts = ViewFonts();
    painter.setPen(QPen(WithAlpha(m_palette.text, 60), 1));
    painter.drawLine(QPointF(kMargin, kEventsTop - 4.5), QPointF(width() - kMargin, kEventsTop - 4.5));
    const QColor text = WithContrast(m_palette.text, m_palette.paper, kReadableContrast);
    const QColor accent = WithContrast(m_palette.accent, m_palette.paper, kMarkContrast);
    const QStringList lines = dayEventLines();
    const int left = kMargin + 4;
    const int right = width() - kMargin - 4;
    constexpr int kTextIndent = 10; // after the line's mark
    for (int i = 0; i < std::min<int>(int(lines.size()), kEventLines); ++i) {
        const int top = kEventsTop + i * kFooterLine;
        int textRight = right;
        // The count of those left out ends the last line.
        if (i == kEventLines - 1 && lines.size() > kEventLines) {
            const QString &more = lines.back();
            const int moreWidth = TextWidth(fonts.small, more);
            DrawTextAt(painter, QPointF(right - moreWidth, top), more, fonts.small, text);
            textRight -= moreWidth + 8;
        }
        DrawMark(painter, QPointF(left + kMarkDiameter / 2, top + fonts.small.height / 2.0 + 1), accent);
        DrawEventLine(painter, QRect(left + kTextIndent, top, textRight - left - kTextIndent, kFooterLine),
                      lines[i], fonts.small, text);
    }
}

void MonthView::drawWeather(QPainter &painter) const
{
    const Fonts &fonts = ViewFonts();
    const int top = kHeightWithoutWeather + (hasEventBand() ? kEventsHeight : 0);
    painter.setPen(QPen(WithAlpha(m_palette.text, 60), 1));
    painter.drawLine(QPointF(kMargin, top - 4.5), QPointF(width() - kMargin, top - 4.5));
    const int columnWidth = (width() - 2 * kMargin) / int(kWeatherDays);
    for (std::size_t i = 0; i < m_comingDays.size(); ++i) {
        const ComingDay &day = m_comingDays[i];
        const int left = kMargin + int(i) * columnWidth + 4;
        DrawLeft(painter, QRect(left, top, columnWidth - 8, 18),
                 QStringLiteral("%1 %2/%3")
                     .arg(ShortWeekday(day.forecast.date))
                     .arg(day.forecast.date.month())
                     .arg(day.forecast.date.day()),
                 fonts.small, m_palette.text);
        int textLeft = left;
        if (!day.icon.isNull()) {
            painter.drawImage(QRect(left, top + 22, kWeatherIconSide, kWeatherIconSide), day.icon);
            textLeft += kWeatherIconSide + 4;
        }
        const int textWidth = left + columnWidth - 8 - textLeft;
        DrawLeft(painter, QRect(textLeft, top + 20, textWidth, 18), day.forecast.weather, fonts.small,
                 m_palette.text);
        const QString range = day.forecast.high.isEmpty() || day.forecast.low.isEmpty()
                                  ? day.forecast.high + day.forecast.low
                                  : day.forecast.high + u'/' + day.forecast.low;
        DrawLeft(painter, QRect(textLeft, top + 38, textWidth, 18), range, fonts.small, m_palette.text);
    }
}

void MonthView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, picture());
}

void MonthView::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    event->accept();
    if (!rect().contains(pos)) {
        close(); // a press elsewhere, which a popup receives
        emit closedByPressAt(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (titleRect().contains(pos)) {
        openPicker();
    } else if (previousButton().contains(pos)) {
        if (canGoBack())
            moveMonths(-1);
    } else if (nextButton().contains(pos)) {
        if (canGoForward())
            moveMonths(1);
    } else if (todayButton().contains(pos)) {
        selectToday();
    } else if (const int index = cellAt(pos); index >= 0) {
        select(m_grid.cells[std::size_t(index)].date); // a neighbouring month's day goes to its month
    }
}

void MonthView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    if (event->reason() != QContextMenuEvent::Mouse) {
        openEventMenu(m_selected, {});
        return;
    }
    if (const int index = cellAt(event->pos()); index >= 0)
        openEventMenu(m_grid.cells[std::size_t(index)].date, event->globalPos());
}

void MonthView::openEventMenu(QDate day, QPoint globalPos)
{
    if (!select(day)) // a day before the first month shown
        return;
    if (m_eventMenu)
        m_eventMenu->close();
    // A child of the view: a popup opened from a popup, which leaves the view open under it.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("eventMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(QStringLiteral("添加事件…")), &QAction::triggered, this,
            [this, day] { emit eventRequested(day, QString()); });
    const QList<int> found = eventsOn(day);
    if (!found.isEmpty())
        menu->addSeparator();
    // An event is found by its UID: one without cannot be edited here, and a UID the file repeats
    // is offered once.
    QStringList offered;
    for (const int index : found) {
        const QString uid = m_events[index].uid;
        if (offered.contains(uid))
            continue;
        offered << uid;
        QAction *edit = menu->addAction(QStringLiteral("编辑「%1」…").arg(MenuName(m_events[index])));
        edit->setEnabled(!uid.isEmpty());
        connect(edit, &QAction::triggered, this, [this, day, uid] { emit eventRequested(day, uid); });
    }
    m_eventMenu = menu;
    if (globalPos.isNull()) { // from the keyboard: at the selected day
        const auto &cells = m_grid.cells;
        const auto cell =
            std::find_if(cells.begin(), cells.end(), [&](const MonthCell &c) { return c.date == day; });
        globalPos =
            mapToGlobal(cell == cells.end() ? rect().center() : cellRect(int(cell - cells.begin())).center());
    }
    menu->popup(globalPos);
}

void MonthView::wheelEvent(QWheelEvent *event)
{
    // A notch is 120; a touchpad sends smaller steps, which add up.
    m_wheelDelta += event->angleDelta().y();
    while (std::abs(m_wheelDelta) >= 120) {
        const int step = m_wheelDelta > 0 ? -1 : 1; // away from the user: the month before
        m_wheelDelta += step * 120;
        moveMonths(step);
    }
    event->accept();
}

void MonthView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        select(m_selected.addDays(-1));
        break;
    case Qt::Key_Right:
        select(m_selected.addDays(1));
        break;
    case Qt::Key_Up:
        select(m_selected.addDays(-7));
        break;
    case Qt::Key_Down:
        if (event->modifiers() & Qt::AltModifier)
            openPicker(); // as a drop-down list opens
        else
            select(m_selected.addDays(7));
        break;
    case Qt::Key_PageUp:
        moveMonths(-1);
        break;
    case Qt::Key_PageDown:
        moveMonths(1);
        break;
    case Qt::Key_Home:
        selectToday();
        break;
    case Qt::Key_F4:
        openPicker();
        break;
    case Qt::Key_Escape:
        close();
        break;
    case Qt::Key_Menu:
        openEventMenu(m_selected, {});
        break;
    case Qt::Key_F10:
        if (!(event->modifiers() & Qt::ShiftModifier)) {
            QWidget::keyPressEvent(event);
            return;
        }
        openEventMenu(m_selected, {});
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void MonthView::hideEvent(QHideEvent *event)
{
    if (m_eventMenu) // a window of its own, which would stay over the desktop
        m_eventMenu->close();
    QWidget::hideEvent(event);
    emit closed();
}
