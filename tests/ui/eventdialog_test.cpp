/*
 * Drives the event dialog through its named controls and compares the Event it hands back with the
 * one expected, field for field. Small builders make the sample events, from ordinary birthdays to
 * values no control can show, and the tests' tables pair them with an edit and the outcome it must
 * have. The controls are found by name and chosen by index, so renaming one or reordering a box's
 * entries in the dialog breaks the tests here. Each test builds its own events and dialogs, so
 * none depends on another having run. A dialog is shown first where closing or visibility is
 * checked, since a dialog never shown is not visible in any case.
 */
#include "ui/eventdialog.h"

#include "calendar/lunar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>

#include "uitest.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <ostream>

// A failed comparison of events says what differs.
static void PrintTo(const Event &event, std::ostream *out)
{
    // GoogleTest finds PrintTo by argument-dependent lookup in the namespace of Event, which is
    // why it stands outside the unnamed namespace below. The lists are joined to text first, as
    // arg() takes strings and numbers but no lists. The name is cut to 20 characters, with its
    // full length beside it, because one sample's name has 10,000.
    QStringList reminders;
    for (const Reminder &reminder : event.reminders)
        reminders << QString::number(reminder.offsetSeconds);
    QStringList days;
    for (int day : event.monthDays)
        days << QString::number(day);
    // An invalid date prints as empty text, so a missing start or until shows as nothing after its
    // equals sign.
    QStringList exceptions;
    for (const QDate &date : event.exceptions)
        exceptions << date.toString(Qt::ISODate);
    *out << QStringLiteral(
                "{uid=%1 name=%2(%3 chars) kind=%4 lunar=%5 repeat=%6 month=%7%8 day=%9 skip=%10 "
                "start=%11 birth=%12 age=%13 reminders=[%14] unsupported=%15 interval=%16 count=%17 "
                "until=%18 days=[%19] except=[%20]}")
                .arg(event.uid, event.name.left(20))
                .arg(event.name.size())
                .arg(KindName(event.kind))
                .arg(int(event.lunar))
                .arg(int(event.repeat))
                .arg(event.month)
                .arg(event.leapMonth ? QStringLiteral("L") : QString())
                .arg(event.day)
                .arg(int(event.skip))
                .arg(event.start.toString(Qt::ISODate),
                     event.birthYear ? QString::number(*event.birthYear) : QStringLiteral("-"))
                .arg(int(event.ageCount))
                .arg(reminders.join(u','), event.unsupportedRule)
                .arg(event.interval)
                .arg(event.count ? QString::number(*event.count) : QStringLiteral("-"),
                     event.until.toString(Qt::ISODate), days.join(u','), exceptions.join(u','))
                .toStdString();
}

namespace {

// Reminder offsets are seconds counted from midnight of the event's day, negative for the days
// before. kNine is 32400, nine in the morning of the day; -3 * kDay + kNine is -226800, nine in
// the morning three days earlier.
constexpr qint64 kDay = 86400;
constexpr qint64 kHour = 3600;
constexpr qint64 kNine = 9 * kHour;

// Base of the other builders. It leaves the repeat at Event's default, which the tests count on
// being yearly, and sets no reminders, kind or birth year; a builder that needs those adds them
// afterwards.
Event Yearly(const QString &name, bool lunar, int month, int day, QDate start)
{
    Event event;
    event.uid = QStringLiteral("uid-") + name;
    event.name = name;
    event.lunar = lunar;
    event.month = month;
    event.day = day;
    event.start = start;
    return event;
}

// 妈妈生日: 农历八月十五, born 1965, reminded on the day and three days before.
Event MumsBirthday()
{
    // The start is itself a 八月十五, so the lunar date and 10 September 1965 name the same day. The
    // edits that switch the calendar rely on this: they expect month 9, day 10.
    Event event = Yearly(QStringLiteral("妈妈生日"), true, 8, 15, QDate(1965, 9, 10));
    event.kind = EventKind::Birthday;
    event.birthYear = 1965;
    // The order is part of the event: the reminder on the day comes first, the one before it
    // second, and the dialog has to keep them so.
    event.reminders = {{kNine}, {-3 * kDay + kNine}};
    return event;
}

// A day that only some years have: the leap fourth month must occur and must have thirty days.
// With Skip::Omit the years without it are passed over, which the dialog words as 当年不提醒.
Event LeapThirtieth()
{
    Event event = Yearly(QStringLiteral("闰月三十"), true, 4, 30, QDate(1906, 5, 23));
    event.leapMonth = true;
    event.skip = Skip::Omit;
    event.kind = EventKind::Memorial;
    return event;
}

// A monthly rule with two days. The day itself is 1, which is what the single day control can
// show, while monthDays holds the full list; tests check when that list survives an edit and when
// it is dropped.
Event FirstAndFifteenth()
{
    Event event = Yearly(QStringLiteral("初一十五"), true, 1, 1, QDate(2026, 2, 17));
    event.repeat = Repeat::Monthly;
    event.monthDays = {1, 15};
    return event;
}

// The Gregorian case of a day missing in most years. Skip::Forward is the second entry of the skip
// box, 顺延到下一天, so a common year moves it to 1 March.
Event LeapDay()
{
    Event event = Yearly(QStringLiteral("闰日"), false, 2, 29, QDate(2024, 2, 29));
    event.kind = EventKind::Anniversary;
    event.birthYear = 2024;
    event.skip = Skip::Forward;
    return event;
}

// Month and day repeat what the start says, 1 May, so the event stays consistent when it is turned
// into a yearly one. The reminder is -86400 + 72000 = -14400 seconds, eight in the evening of the
// day before.
Event OnceOnly()
{
    Event event = Yearly(QStringLiteral("一次"), false, 5, 1, QDate(2026, 5, 1));
    event.repeat = Repeat::Once;
    event.reminders = {{-1 * kDay + 20 * kHour}};
    return event;
}

// A non-empty unsupportedRule is what makes the dialog lock its date controls. The text must come
// back unchanged whatever else is edited.
Event Unsupported()
{
    Event event = Yearly(QStringLiteral("每周"), false, 3, 2, QDate(2026, 3, 2));
    event.unsupportedRule = QStringLiteral("FREQ=WEEKLY;BYDAY=MO");
    return event;
}

// Three reminders (the third one the dialog has no place for) and the rule's parts it does not show.
Event WithHiddenParts()
{
    Event event = Yearly(QStringLiteral("隔年"), false, 10, 1, QDate(2020, 10, 1));
    // Eight on the day, midnight two days before, nine o'clock seven days before. The first two
    // fill the dialog's two reminder rows; tests address the second as reminders[1], so the order
    // matters.
    event.reminders = {{8 * kHour}, {-2 * kDay}, {-7 * kDay + kNine}};
    event.interval = 2;
    event.count = 5;
    event.until = QDate(2040, 1, 1);
    event.exceptions = {QDate(2022, 10, 1), QDate(2024, 10, 1)};
    return event;
}

// What a hand-written file may hold: each out of what the controls can show.
QList<Event> OutOfRange()
{
    // Tests pick entries by position: [1] is month 13 with day 32, [5] the single day without a
    // date, [6] the one with birth year 1700. Add new entries at the end, or those tests will look
    // at another event.
    QList<Event> events;
    events << Yearly(QStringLiteral("月0"), true, 0, 0, QDate(2026, 1, 1));
    events << Yearly(QStringLiteral("月13"), false, 13, 32, QDate(2026, 1, 1));
    // A lunar month has at most thirty days, so a 31st cannot be shown, and the start is invalid
    // as well.
    events << Yearly(QStringLiteral("三十一"), true, 12, 31, QDate());
    events << Yearly(QString(), false, 4, 31, QDate(2026, 1, 1));
    // A very long name, for the layout check as much as for the round trip.
    events << Yearly(QString(10'000, u'名'), true, 8, 15, QDate(2026, 9, 25));
    // A single day lives from its start date, and here there is none: Save must ask for one.
    Event once = Yearly(QStringLiteral("无日期"), true, 1, 1, QDate());
    once.repeat = Repeat::Once;
    events << once;
    Event old = Yearly(QStringLiteral("古"), false, 6, 1, QDate(1700, 6, 1));
    old.birthYear = 1700;
    // The two ends of the qint64 range and a hundred days before, where the days box stops at 30.
    // They must come back exactly as given, although the controls show something else.
    old.reminders = {
        {std::numeric_limits<qint64>::min()}, {std::numeric_limits<qint64>::max()}, {-100 * kDay}};
    events << old;
    Event monthly = Yearly(QStringLiteral("每月"), false, 1, 31, QDate(2026, 1, 31));
    monthly.repeat = Repeat::Monthly;
    // 0 and 45 are days of no month, 31 is missing from some; the list has to survive untouched
    // all the same.
    monthly.monthDays = {0, 31, 45};
    events << monthly;
    return events;
}

// Clicks the real button, so validation and closing run as they do for a user. The click is
// handled before this returns, and the caller can check the outcome at once.
void Save(EventDialog &dialog)
{
    Find<QDialogButtonBox>(dialog, "buttons")->button(QDialogButtonBox::Save)->click();
}

// The dialog shown, as when it is opened: Save, Cancel and 删除 are seen to close it, or not.
class Opened
{
public:
    // Showing does not start an event loop, so the test goes on directly. With isNew left out the
    // dialog edits an existing event, the case most tests need.
    explicit Opened(const Event &event, bool isNew = false) : dialog(event, isNew) { dialog.show(); }
    EventDialog dialog;
};

// Opening and closing must not alter an event, even one the controls can only approximate: month
// 13 is displayed as 12, yet event() has to answer 13. So what is shown must not be written back
// unless it was edited.
TEST(EventDialog, UntouchedGivesTheEventBack)
{
    QList<Event> events = {MumsBirthday(), LeapThirtieth(), FirstAndFifteenth(), LeapDay(),
                           OnceOnly(),     Unsupported(),   WithHiddenParts()};
    events << OutOfRange();
    // as_const keeps the range-for from detaching the Qt list, which a non-const loop may do by
    // copying it.
    for (const Event &event : std::as_const(events)) {
        SCOPED_TRACE(event.name.left(20).toStdString());
        Opened opened(event);
        EXPECT_EQ(opened.dialog.event(), event);
        // Cancel changes nothing either.
        Find<QDialogButtonBox>(opened.dialog, "buttons")->button(QDialogButtonBox::Cancel)->click();
        EXPECT_EQ(opened.dialog.result(), QDialog::Rejected);
        EXPECT_EQ(opened.dialog.event(), event);
    }
}

// Reads the controls straight after construction, without showing the dialog: one event for each
// group of controls that has its own rules for text, state or range.
TEST(EventDialog, ShowsTheEvent)
{
    EventDialog mum(MumsBirthday(), false);
    EXPECT_EQ(mum.windowTitle(), u"编辑事件");
    EXPECT_EQ(Find<QLineEdit>(mum, "name")->text(), u"妈妈生日");
    EXPECT_EQ(Find<QComboBox>(mum, "kind")->currentText(), u"生日");
    EXPECT_EQ(Find<QComboBox>(mum, "calendar")->currentText(), u"农历");
    EXPECT_EQ(Find<QComboBox>(mum, "repeat")->currentText(), u"每年");
    EXPECT_EQ(Find<QComboBox>(mum, "lunarMonth")->currentText(), u"八月");
    EXPECT_FALSE(Find<QCheckBox>(mum, "leapMonth")->isChecked());
    EXPECT_EQ(Find<QComboBox>(mum, "lunarDay")->currentText(), u"十五");
    EXPECT_FALSE(Find<QComboBox>(mum, "skip")->isEnabled()) << "every 八月 has a 十五";
    EXPECT_EQ(Find<QCheckBox>(mum, "hasBirthYear")->text(), u"出生年份");
    EXPECT_TRUE(Find<QCheckBox>(mum, "hasBirthYear")->isChecked());
    EXPECT_EQ(Find<QSpinBox>(mum, "birthYear")->value(), 1965);
    EXPECT_TRUE(Find<QComboBox>(mum, "ageCount")->isEnabled());
    EXPECT_TRUE(Find<QCheckBox>(mum, "remindOnDay")->isChecked());
    EXPECT_EQ(Find<QTimeEdit>(mum, "remindTime")->time(), QTime(9, 0));
    EXPECT_TRUE(Find<QCheckBox>(mum, "remindBefore")->isChecked());
    EXPECT_EQ(Find<QSpinBox>(mum, "daysBefore")->value(), 3);
    EXPECT_EQ(Find<QTimeEdit>(mum, "beforeTime")->time(), QTime(9, 0));
    // isHidden() rather than isVisible(): in a dialog not shown no child is visible, while
    // isHidden() still tells whether the label itself was hidden.
    EXPECT_TRUE(Find<QLabel>(mum, "unsupported")->isHidden());
    EXPECT_TRUE(Find<QLabel>(mum, "error")->isHidden());

    // A skip that matters: 闰四月三十 is not there every year.
    EventDialog leap(LeapThirtieth(), false);
    EXPECT_TRUE(Find<QCheckBox>(leap, "leapMonth")->isChecked());
    EXPECT_EQ(Find<QComboBox>(leap, "lunarDay")->currentText(), u"三十");
    EXPECT_TRUE(Find<QComboBox>(leap, "skip")->isEnabled());
    EXPECT_EQ(Find<QComboBox>(leap, "skip")->currentText(), u"当年不提醒");
    // The wording of the first choice follows the date: for a leap month it adds that the ordinary
    // month is used, which the monthly event further down must not show.
    EXPECT_EQ(Find<QComboBox>(leap, "skip")->itemText(0), u"取该月最后一天（闰月取本月）");
    EXPECT_EQ(Find<QCheckBox>(leap, "hasBirthYear")->text(), u"始于年份");
    EXPECT_FALSE(Find<QComboBox>(leap, "ageCount")->isEnabled()) << "only a birthday counts 虚岁";

    // Monthly: only the day; a 29 February yearly: the skip; a single day: its date.
    EventDialog monthly(FirstAndFifteenth(), false);
    EXPECT_FALSE(Find<QComboBox>(monthly, "lunarMonth")->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>(monthly, "leapMonth")->isEnabled());
    EXPECT_TRUE(Find<QComboBox>(monthly, "lunarDay")->isEnabled());
    // The rule line names both days, though the day control has room for one.
    EXPECT_EQ(Find<QLabel>(monthly, "rule")->text(), u"每月初一、十五");
    EXPECT_EQ(Find<QComboBox>(monthly, "skip")->itemText(0), u"取该月最后一天");
    // A monthly rule skips a month, not a year, so the entry reads 当月 where the yearly one reads
    // 当年.
    EXPECT_EQ(Find<QComboBox>(monthly, "skip")->itemText(2), u"当月不提醒");
    EventDialog leapDay(LeapDay(), false);
    EXPECT_EQ(Find<QComboBox>(leapDay, "calendar")->currentText(), u"公历");
    EXPECT_EQ(Find<QSpinBox>(leapDay, "gregorianMonth")->value(), 2);
    EXPECT_EQ(Find<QSpinBox>(leapDay, "gregorianDay")->value(), 29);
    EXPECT_TRUE(Find<QComboBox>(leapDay, "skip")->isEnabled());
    EXPECT_EQ(Find<QComboBox>(leapDay, "skip")->itemText(1), u"顺延到下一天");
    EventDialog once(OnceOnly(), false);
    EXPECT_EQ(Find<QDateEdit>(once, "onceDate")->date(), QDate(2026, 5, 1));
    EXPECT_EQ(Find<QLabel>(once, "rule")->text(), u"2026年5月1日");
    EXPECT_FALSE(Find<QCheckBox>(once, "remindOnDay")->isChecked());
    // An offset of -14400 has to be split by rounding down to whole days: one day before at 20:00,
    // not zero days before at a negative time.
    EXPECT_EQ(Find<QSpinBox>(once, "daysBefore")->value(), 1);
    EXPECT_EQ(Find<QTimeEdit>(once, "beforeTime")->time(), QTime(20, 0));

    // Out of range in the file: shown clamped.
    EventDialog odd(OutOfRange()[1], false);
    // Month 13 and day 32 are shown as the nearest values the boxes allow, 12 and 31.
    EXPECT_EQ(Find<QSpinBox>(odd, "gregorianMonth")->value(), 12);
    EXPECT_EQ(Find<QSpinBox>(odd, "gregorianDay")->value(), 31);
    EventDialog far(OutOfRange()[6], false);
    // 1700 lies below the box's lowest year, 1800, and the reminders far before the day end at the
    // box's limit of 30.
    EXPECT_EQ(Find<QSpinBox>(far, "birthYear")->value(), 1800);
    EXPECT_EQ(Find<QSpinBox>(far, "daysBefore")->value(), 30);
}

// The birth year's controls follow the kind, the box and the repeat: 虚岁 is a birthday's, and a
// monthly date counts no years.
TEST(EventDialog, BirthYearControlsFollowTheKindAndRepeat)
{
    // One row is a state of three inputs and what it must do to the label and the two controls.
    struct Case
    {
        const char16_t *label;
        int kind;   // index in the kind box
        int repeat; // index in the repeat box
        bool hasYear, yearOn, ageOn;
    };
    // Kind 0 is the birthday; repeat 0 is yearly, 1 monthly, 2 once. The year box needs the check
    // and a repeat other than monthly; the age box needs a birthday on top. So a birthday with a
    // year set has both on yearly and both off monthly.
    const Case cases[] = {
        {u"出生年份", 0, 0, true, true, true},    {u"出生年份", 0, 0, false, false, false},
        {u"出生年份", 0, 2, true, true, true},    {u"出生年份", 0, 1, true, false, false},
        {u"始于年份", 1, 0, true, true, false},   {u"始于年份", 2, 0, true, true, false},
        {u"始于年份", 3, 0, false, false, false},
    };
    // One dialog goes through all rows, so each row also checks the change from the one before,
    // such as the controls coming back on after they were off.
    EventDialog dialog(MumsBirthday(), false);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << ' ' << c.hasYear << ' ' << c.repeat);
        Find<QComboBox>(dialog, "kind")->setCurrentIndex(c.kind);
        Find<QCheckBox>(dialog, "hasBirthYear")->setChecked(c.hasYear);
        Find<QComboBox>(dialog, "repeat")->setCurrentIndex(c.repeat);
        EXPECT_EQ(Find<QCheckBox>(dialog, "hasBirthYear")->text(), QString::fromUtf16(c.label));
        EXPECT_EQ(Find<QSpinBox>(dialog, "birthYear")->isEnabled(), c.yearOn);
        EXPECT_EQ(Find<QComboBox>(dialog, "ageCount")->isEnabled(), c.ageOn);
    }
}

// The rule in words and, for a yearly event, its next day and the age then.
TEST(EventDialog, RuleLineShowsTheNextOccurrence)
{
    EventDialog dialog(MumsBirthday(), false);
    const QString text = Find<QLabel>(dialog, "rule")->text();
    // Anchored at both ends, so nothing may stand beside the rule and the next day. Groups one to
    // three are the date, the fourth is the age in Chinese numerals.
    const QRegularExpression pattern(
        QStringLiteral("^农历八月十五\\n下次：(\\d+)年(\\d+)月(\\d+)日 · (.+)岁$"));
    const QRegularExpressionMatch match = pattern.match(text);
    ASSERT_TRUE(match.hasMatch()) << text.toStdString();
    const QDate next(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QDate today = QDate::currentDate();
    // The answer depends on the day the test runs, so it is bounded, not fixed. Two 八月十五 are at
    // most thirteen lunar months apart, about 384 days, which 390 covers.
    EXPECT_GE(next, today);
    EXPECT_LT(next, today.addDays(390));
    // Converted back to the lunar calendar, the date proves itself in whatever year the test runs,
    // and gives the lunar year needed for the age.
    const auto lunar = GregorianToLunar(next.year(), next.month(), next.day());
    ASSERT_TRUE(lunar);
    EXPECT_EQ(lunar->month, 8);
    EXPECT_EQ(lunar->day, 15);
    // The age is a difference of lunar years: for 25 September 2026, 八月十五 of lunar 2026, it is
    // 2026 - 1965 = 61, and 62 when counted as 虚岁.
    EXPECT_EQ(match.captured(4), ChineseNumber(lunar->year - 1965));

    // It follows the controls: 虚岁 is one more.
    Find<QComboBox>(dialog, "ageCount")->setCurrentIndex(1);
    EXPECT_TRUE(Find<QLabel>(dialog, "rule")->text().endsWith(ChineseNumber(lunar->year - 1965 + 1) + u'岁'));
    // No day to come: said, not left out.
    Event ended = WithHiddenParts();
    // An end in the past leaves no day to come whenever the test runs. The temporary dialog below
    // lives to the end of its statement, long enough for its label to be read.
    ended.until = QDate(2025, 1, 1);
    EXPECT_EQ(Find<QLabel>(EventDialog(ended, false), "rule")->text(), u"公历10月1日\n下次：无");
    // A day that never comes at all: why, in red, as soon as it is chosen.
    EventDialog never(LeapThirtieth(), false);
    // Index 11 is 腊月, the twelfth month. The event already has the leap mark and day thirty, so
    // this one change makes the date impossible.
    Find<QComboBox>(never, "lunarMonth")->setCurrentIndex(11);
    EXPECT_EQ(Find<QLabel>(never, "rule")->text(),
              u"农历闰腊月三十\n农历1900至2100年间没有闰腊月，请选择其他月份");
    // Only that some style is set is checked, not which colour.
    EXPECT_FALSE(Find<QLabel>(never, "rule")->styleSheet().isEmpty());
}

// Each edit through the controls, and what event() then says. Anything not edited stays.
TEST(EventDialog, EditsThroughTheControls)
{
    // Expectations are written as changes to a copy of the given event, so a field the edit should
    // have left alone is compared too.
    struct Case
    {
        const char *what;
        Event event;
        std::function<void(EventDialog &)> edit;
        std::function<void(Event &)> expect; // applied to the event given
    };
    // Box indices count from 0: calendar 0 is lunar and 1 Gregorian, lunar month 3 is 四月, lunar
    // day 29 is 三十. Repeat is yearly, monthly, once in that order.
    const std::vector<Case> cases = {
        {"a name typed, blanks around it dropped", MumsBirthday(),
         [](EventDialog &d) {
             Find<QLineEdit>(d, "name")->clear();
             // Sent key by key, as typing is; the blanks go into the box and must be gone from the
             // name in event().
             QTest::keyClicks(Find<QLineEdit>(d, "name"), QStringLiteral(" Grandma "));
         },
         [](Event &e) { e.name = QStringLiteral("Grandma"); }},
        {"the kind", LeapThirtieth(), [](EventDialog &d) { Find<QComboBox>(d, "kind")->setCurrentIndex(1); },
         [](Event &e) { e.kind = EventKind::Anniversary; }},
        {"lunar to Gregorian: the start's date", MumsBirthday(),
         [](EventDialog &d) {
             Find<QComboBox>(d, "calendar")->setCurrentIndex(1);
             EXPECT_EQ(Find<QSpinBox>(d, "gregorianMonth")->value(), 9);
             EXPECT_EQ(Find<QSpinBox>(d, "gregorianDay")->value(), 10);
         },
         [](Event &e) {
             e.lunar = false;
             e.month = 9;
             e.day = 10;
         }},
        {"lunar to Gregorian and back: the same day", MumsBirthday(),
         [](EventDialog &d) {
             // Going there and back must land on 八月十五 again, with no trace left in the event.
             Find<QComboBox>(d, "calendar")->setCurrentIndex(1);
             Find<QComboBox>(d, "calendar")->setCurrentIndex(0);
         },
         [](Event &) {}},
        {"a leap month to Gregorian", NewEventOn(QDate(2025, 7, 25), true),
         [](EventDialog &d) { Find<QComboBox>(d, "calendar")->setCurrentIndex(1); },
         [](Event &e) {
             // 25 July 2025 is 闰六月初一. Gregorian months have no leap mark, so it has to be cleared
             // along with the change of month and day.
             e.lunar = false;
             e.leapMonth = false;
             e.month = 7;
             e.day = 25;
         }},
        {"29 February to lunar", LeapDay(),
         [](EventDialog &d) { Find<QComboBox>(d, "calendar")->setCurrentIndex(0); },
         [](Event &e) {
             e.lunar = true;
             e.month = 1;
             e.day = 20; // 2024-02-29 is 正月二十
         }},
        {"a monthly day to the other calendar keeps 每月初一、十五", FirstAndFifteenth(),
         [](EventDialog &d) {
             // A monthly day is not converted: the numbers 1 and 15 are kept and only read in the
             // other calendar, so month, start and monthDays stay.
             Find<QComboBox>(d, "calendar")->setCurrentIndex(1);
             EXPECT_EQ(Find<QLabel>(d, "rule")->text(), u"每月1日、15日");
         },
         [](Event &e) { e.lunar = false; }},
        {"a monthly day changed drops the other days", FirstAndFifteenth(),
         [](EventDialog &d) { Find<QComboBox>(d, "lunarDay")->setCurrentIndex(4); },
         [](Event &e) {
             // Index 4 is 初五. The control states a single day, so choosing one replaces the list
             // of 1 and 15, which would otherwise still rule.
             e.day = 5;
             e.monthDays.clear();
         }},
        {"the day, month and leap of a yearly lunar date", MumsBirthday(),
         [](EventDialog &d) {
             // The skip is chosen last, once 闰四月三十 has made it matter; for 八月十五 its box is off.
             Find<QComboBox>(d, "lunarMonth")->setCurrentIndex(3);
             Find<QCheckBox>(d, "leapMonth")->setChecked(true);
             Find<QComboBox>(d, "lunarDay")->setCurrentIndex(29);
             Find<QComboBox>(d, "skip")->setCurrentIndex(1);
         },
         [](Event &e) {
             e.month = 4;
             e.leapMonth = true;
             e.day = 30;
             e.skip = Skip::Forward;
         }},
        {"a Gregorian date typed", WithHiddenParts(),
         [](EventDialog &d) {
             // Without selecting first, the 7 would be added to the 1 already there. The interval,
             // count, end and exceptions have no control and must come through this edit
             // unchanged.
             auto *day = Find<QSpinBox>(d, "gregorianDay");
             day->selectAll();
             QTest::keyClicks(day, QStringLiteral("7"));
         },
         [](Event &e) { e.day = 7; }},
        {"once: the date picked", MumsBirthday(),
         [](EventDialog &d) {
             // Once the event is a single day, the picked date decides: 30 September 2026 becomes
             // the start, and month and day follow as 八月二十, since the calendar stays lunar.
             Find<QComboBox>(d, "repeat")->setCurrentIndex(2);
             Find<QDateEdit>(d, "onceDate")->setDate(QDate(2026, 9, 30));
             EXPECT_EQ(Find<QLabel>(d, "rule")->text(), u"农历八月二十");
         },
         [](Event &e) {
             e.repeat = Repeat::Once;
             e.start = QDate(2026, 9, 30);
             e.month = 8;
             e.day = 20;
         }},
        {"once to yearly goes on from the date", OnceOnly(),
         [](EventDialog &d) {
             // The date is picked while the event is still a single day; the yearly rule then
             // takes its month and day, 6 and 18, from that date and not from the 1 May it opened
             // with.
             Find<QDateEdit>(d, "onceDate")->setDate(QDate(2026, 6, 18));
             Find<QComboBox>(d, "repeat")->setCurrentIndex(0);
         },
         [](Event &e) {
             e.repeat = Repeat::Yearly;
             e.start = QDate(2026, 6, 18);
             e.month = 6;
             e.day = 18;
         }},
        {"a birth year added, 虚岁", LeapDay(),
         [](EventDialog &d) {
             // The kind goes first, because counting 虚岁 is offered for birthdays alone. The event
             // already has a year, 2024, so the year box is on.
             Find<QComboBox>(d, "kind")->setCurrentIndex(0);
             Find<QSpinBox>(d, "birthYear")->setValue(2000);
             Find<QComboBox>(d, "ageCount")->setCurrentIndex(1);
         },
         [](Event &e) {
             e.kind = EventKind::Birthday;
             e.birthYear = 2000;
             e.ageCount = AgeCount::Nominal;
         }},
        {"the birth year taken away", MumsBirthday(),
         [](EventDialog &d) { Find<QCheckBox>(d, "hasBirthYear")->setChecked(false); },
         [](Event &e) { e.birthYear.reset(); }},
        {"the reminder on the day off: the others stay in their places", WithHiddenParts(),
         [](EventDialog &d) { Find<QCheckBox>(d, "remindOnDay")->setChecked(false); },
         [](Event &e) {
             // The list closes up by one, and the third reminder, which has no control, stays
             // behind the second.
             e.reminders = {{-2 * kDay}, {-7 * kDay + kNine}};
         }},
        {"the reminder before changed in its place", WithHiddenParts(),
         [](EventDialog &d) {
             // Five days before at 18:30 is -432000 + 64800 + 1800 = -365400 seconds. It replaces
             // the second entry in place; the entries on either side stay.
             Find<QSpinBox>(d, "daysBefore")->setValue(5);
             Find<QTimeEdit>(d, "beforeTime")->setTime(QTime(18, 30));
         },
         [](Event &e) { e.reminders[1] = {-5 * kDay + 18 * kHour + 30 * kHour / 60}; }},
        {"reminders turned off and on again keep their places", MumsBirthday(),
         [](EventDialog &d) {
             // Both are switched off and come back in the opposite order. The result must still
             // follow the original places, and the time set while the box was off counts once it
             // is on again.
             Find<QCheckBox>(d, "remindBefore")->setChecked(false);
             Find<QCheckBox>(d, "remindOnDay")->setChecked(false);
             Find<QCheckBox>(d, "remindBefore")->setChecked(true);
             Find<QTimeEdit>(d, "remindTime")->setTime(QTime(7, 0));
             Find<QCheckBox>(d, "remindOnDay")->setChecked(true);
         },
         [](Event &e) {
             e.reminders = {{7 * kHour}, {-3 * kDay + kNine}};
         }},
        {"a reminder on the day added last", OnceOnly(),
         [](EventDialog &d) { Find<QCheckBox>(d, "remindOnDay")->setChecked(true); },
         [](Event &e) { e.reminders << Reminder{kNine}; }},
        {"an unsupported rule: the name and reminders change, the rule stays", Unsupported(),
         [](EventDialog &d) {
             // The reminder added here takes the time the dialog offers by default, nine o'clock.
             Find<QLineEdit>(d, "name")->setText(QStringLiteral("每周一"));
             Find<QCheckBox>(d, "remindOnDay")->setChecked(true);
         },
         [](Event &e) {
             e.name = QStringLiteral("每周一");
             e.reminders = {{kNine}};
         }},
        {"out of range in the file: the month edited, the day shown clamped", OutOfRange()[1],
         [](EventDialog &d) { Find<QSpinBox>(d, "gregorianMonth")->setValue(1); },
         [](Event &e) {
             // Left alone, the event would keep day 32. Editing the month makes the date be taken
             // from the controls, so the day becomes the 31 they show.
             e.month = 1;
             e.day = 31;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EventDialog dialog(c.event, false);
        c.edit(dialog);
        // The dialog gets the original event and the expectation its own copy, so the two cannot
        // influence each other.
        Event expected = c.event;
        c.expect(expected);
        EXPECT_EQ(dialog.event(), expected);
    }
}

// The date controls would have nothing true to say about a rule the program cannot express, so
// they are off, while name, kind and reminders stay editable.
TEST(EventDialog, UnsupportedRuleKeepsTheDateControlsOff)
{
    Event event = Unsupported();
    // Long enough that the label need not hold it all: its text is checked by the beginning alone,
    // and the tooltip must carry the full rule.
    event.unsupportedRule = QStringLiteral("FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR;") + QString(400, u'X');
    EventDialog dialog(event, false);
    const auto *label = Find<QLabel>(dialog, "unsupported");
    EXPECT_FALSE(label->isHidden());
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("不支持的重复规则：FREQ=WEEKLY;")));
    EXPECT_EQ(label->toolTip(), event.unsupportedRule);
    EXPECT_EQ(Find<QLabel>(dialog, "rule")->text(), u"不支持的重复规则");
    for (const char *name : {"calendar", "repeat", "lunarMonth", "lunarDay", "skip"})
        EXPECT_FALSE(Find<QWidget>(dialog, name)->isEnabled()) << name;
    for (const char *name : {"gregorianMonth", "gregorianDay", "onceDate", "leapMonth"})
        EXPECT_FALSE(Find<QWidget>(dialog, name)->isEnabled()) << name;
    for (const char *name : {"name", "kind", "remindOnDay", "remindBefore"})
        EXPECT_TRUE(Find<QWidget>(dialog, name)->isEnabled()) << name;
}

// Save refuses an event that cannot be kept, says why in the dialog and stays open.
TEST(EventDialog, SaveRefusesWhatCannotBeKept)
{
    // Each row brings an event, perhaps an edit, and the exact message Save must give. Rows with
    // an empty edit are refused for what the event held from the start.
    struct Case
    {
        const char *what;
        Event event;
        std::function<void(EventDialog &)> edit;
        const char16_t *error;
        bool chosen = true; // a problem of the date, said on the rule line as soon as it is chosen
    };
    const std::vector<Case> cases = {
        {"a blank name", MumsBirthday(),
         [](EventDialog &d) { Find<QLineEdit>(d, "name")->setText(QStringLiteral("  \t ")); }, u"请填写名称",
         false},
        {"a new event without a name", NewEventOn(QDate(2026, 9, 25), true), [](EventDialog &) {},
         u"请填写名称", false},
        {"31 April", WithHiddenParts(),
         [](EventDialog &d) {
             // The day box accepts 31 whatever the month, so an impossible pair can be entered and
             // must be caught by the check.
             Find<QSpinBox>(d, "gregorianMonth")->setValue(4);
             Find<QSpinBox>(d, "gregorianDay")->setValue(31);
         },
         u"4月没有31日"},
        {"30 February", LeapDay(), [](EventDialog &d) { Find<QSpinBox>(d, "gregorianDay")->setValue(30); },
         u"2月没有30日"},
        {"a leap month no year has", MumsBirthday(),
         [](EventDialog &d) {
             // Index 0 is 正月. Ticking the leap mark gives a month that no year in the table has.
             Find<QComboBox>(d, "lunarMonth")->setCurrentIndex(0);
             Find<QCheckBox>(d, "leapMonth")->setChecked(true);
         },
         u"农历1900至2100年间没有闰正月，请选择其他月份"},
        {"a leap month's 30th no year has", MumsBirthday(),
         [](EventDialog &d) {
             // 闰八月 itself occurs, so this needs a message of its own: it is the thirtieth day that
             // is missing.
             Find<QCheckBox>(d, "leapMonth")->setChecked(true);
             Find<QComboBox>(d, "lunarDay")->setCurrentIndex(29);
         },
         u"农历1900至2100年间的闰八月都没有三十，请选择其他日子"},
        {"a birth year after the start", MumsBirthday(),
         [](EventDialog &d) { Find<QSpinBox>(d, "birthYear")->setValue(1990); },
         u"出生年份（农历1990年）晚于起始日期1965年9月10日（农历1965年）"},
        {"a first year after the single day", OnceOnly(),
         [](EventDialog &d) {
             // 2027 is later than the event's only day in 2026, so the count of years would begin
             // after the event.
             Find<QCheckBox>(d, "hasBirthYear")->setChecked(true);
             Find<QSpinBox>(d, "birthYear")->setValue(2027);
         },
         u"始于年份（2027年）晚于日期2026年5月1日（2026年）"},
        {"a month 13 from the file", OutOfRange()[1], [](EventDialog &) {}, u"请选择月份"},
        {"a single day without a date in the file", OutOfRange()[5], [](EventDialog &) {}, u"请选择日期"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Opened opened(c.event);
        c.edit(opened.dialog);
        Save(opened.dialog);
        EXPECT_TRUE(opened.dialog.isVisible());
        // Rejected is also the result of a dialog that has not finished yet; together with being
        // visible it means that Save did not close it.
        EXPECT_EQ(opened.dialog.result(), QDialog::Rejected);
        EXPECT_EQ(opened.dialog.error(), QString::fromUtf16(c.error));
        EXPECT_FALSE(Find<QLabel>(opened.dialog, "error")->isHidden());
        const QString rule = Find<QLabel>(opened.dialog, "rule")->text();
        // A problem of the date appears in both places, the error line and the end of the rule
        // line. A missing name belongs to the error line alone, so there the rule line must not
        // end with it.
        EXPECT_EQ(rule.endsWith(u'\n' + QString::fromUtf16(c.error)), c.chosen) << rule.toStdString();
    }

    // Put right, it saves and closes.
    Opened opened(MumsBirthday());
    // The same dialog goes from refusal to success, which shows that a refused Save leaves nothing
    // behind that blocks the next one.
    Find<QLineEdit>(opened.dialog, "name")->clear();
    Save(opened.dialog);
    EXPECT_TRUE(opened.dialog.isVisible());
    QTest::keyClicks(Find<QLineEdit>(opened.dialog, "name"), QStringLiteral("Mum"));
    EXPECT_TRUE(opened.dialog.error().isEmpty()) << "an edit takes the refusal away";
    Save(opened.dialog);
    EXPECT_FALSE(opened.dialog.isVisible());
    EXPECT_EQ(opened.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(opened.dialog.event().name, u"Mum");
}

// The counterpart of the refusals: validation must not be so strict that it rejects a leap day, a
// rare lunar day or an unsupported rule that is merely carried along.
TEST(EventDialog, SavesTheEventsItShows)
{
    // The events of the table that can be kept save at once: no error for what is fine.
    for (const Event &event : {MumsBirthday(), LeapThirtieth(), FirstAndFifteenth(), LeapDay(), OnceOnly(),
                               Unsupported(), WithHiddenParts()}) {
        SCOPED_TRACE(event.name.toStdString());
        Opened opened(event);
        Save(opened.dialog);
        EXPECT_EQ(opened.dialog.result(), QDialog::Accepted) << opened.dialog.error().toStdString();
    }
}

// Removal ends the dialog with a result code of its own, so the caller can tell it from Save and
// Cancel. An event being added has nothing to remove, and its button is not shown.
TEST(EventDialog, RemoveOnlyForAnExistingEvent)
{
    Opened existing(MumsBirthday());
    auto *remove = Find<QPushButton>(existing.dialog, "remove");
    EXPECT_TRUE(remove->isVisible());
    EXPECT_EQ(remove->text(), u"删除");
    remove->click();
    EXPECT_EQ(existing.dialog.result(), EventDialog::Removed);
    EXPECT_FALSE(existing.dialog.isVisible());

    Opened added(NewEventOn(QDate(2026, 9, 25), true), true);
    EXPECT_EQ(added.dialog.windowTitle(), u"添加事件");
    EXPECT_FALSE(Find<QPushButton>(added.dialog, "remove")->isVisible());
}

// Covers the event prepared for a chosen day and how the dialog presents it, with the calendar
// asked for and the one actually given listed separately.
TEST(EventDialog, NewEventOnADay)
{
    struct Case
    {
        QDate day;
        bool lunar;
        bool expectLunar;
        int month;
        bool leap;
        int date;
        const char16_t *rule;
    };
    const Case cases[] = {
        {QDate(2026, 9, 25), true, true, 8, false, 15, u"农历八月十五"},
        {QDate(2025, 7, 25), true, true, 6, true, 1, u"农历闰六月初一"},
        {QDate(2026, 9, 25), false, false, 9, false, 25, u"公历9月25日"},
        // Before the lunar table: a Gregorian date rather than none.
        {QDate(1899, 3, 1), true, false, 3, false, 1, u"公历3月1日"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        const Event event = NewEventOn(c.day, c.lunar);
        // What is not set here is expected at Event's defaults, the empty name among them, which
        // is why such an event cannot be saved before a name is typed.
        Event expected;
        expected.kind = EventKind::Other;
        expected.repeat = Repeat::Yearly;
        expected.lunar = c.expectLunar;
        expected.month = c.month;
        expected.leapMonth = c.leap;
        expected.day = c.date;
        expected.start = c.day;
        expected.reminders = {{kNine}};
        EXPECT_EQ(event, expected);

        EventDialog dialog(event, true);
        // Only the beginning is compared, because a yearly rule is followed by a line with its
        // next day, which changes with the date of the run.
        EXPECT_TRUE(Find<QLabel>(dialog, "rule")->text().startsWith(QString::fromUtf16(c.rule)));
        EXPECT_TRUE(Find<QCheckBox>(dialog, "remindOnDay")->isChecked());
        EXPECT_EQ(Find<QTimeEdit>(dialog, "remindTime")->time(), QTime(9, 0));
        EXPECT_FALSE(Find<QCheckBox>(dialog, "remindBefore")->isChecked());
        EXPECT_FALSE(Find<QCheckBox>(dialog, "hasBirthYear")->isChecked());
        // The prepared event must also survive the dialog unedited, the fallback to the Gregorian
        // calendar included.
        EXPECT_EQ(dialog.event(), event);
    }
    EventDialog leap(NewEventOn(QDate(2025, 7, 25), true), true);
    EXPECT_EQ(Find<QComboBox>(leap, "lunarMonth")->currentText(), u"六月");
    EXPECT_TRUE(Find<QCheckBox>(leap, "leapMonth")->isChecked());
    EXPECT_EQ(Find<QComboBox>(leap, "lunarDay")->currentText(), u"初一");
    EXPECT_TRUE(Find<QComboBox>(leap, "skip")->isEnabled()) << "闰六月 is not there every year";
    // Without a valid day the event starts today.
    EXPECT_EQ(NewEventOn(QDate(), false).start, QDate::currentDate());
}

// The dialog fits a 1024x600 screen's work area, whatever the event holds, the buttons in it.
TEST(EventDialog, FitsASmallScreen)
{
    // The contents most likely to stretch the window: a rule of 3000 characters and a monthly list
    // of every day from 1 to 31. The loop adds 2 to 31 to the existing 1 and 15, so 15 is in the
    // list twice.
    Event longRule = Unsupported();
    longRule.unsupportedRule = QString(3000, u'Y');
    Event manyDays = FirstAndFifteenth();
    manyDays.lunar = false;
    for (int day = 2; day <= 31; ++day)
        manyDays.monthDays << day;
    QList<Event> events = {NewEventOn(QDate(2026, 9, 25), true), MumsBirthday(), longRule, manyDays,
                           OnceOnly()};
    events << OutOfRange();
    for (const Event &event : std::as_const(events)) {
        SCOPED_TRACE(event.name.left(20).toStdString());
        Opened opened(event);
        Save(opened.dialog); // an error line, for those that cannot be kept
        // The size hint is what the contents ask for, independent of what a window manager grants.
        // A height of 520 leaves 80 of the 600 pixels for a title bar and a panel.
        const QSize size = opened.dialog.sizeHint();
        EXPECT_LE(size.height(), 520);
        EXPECT_LE(size.width(), 600);
    }
}

// Writes the dialog as a picture for the documentation when ZAVU_EVENT_DIALOG_PNG names a file.
TEST(EventDialog, Picture)
{
    // An unset variable reads as empty, and the test is then skipped, so ordinary runs write no
    // file.
    const QString file = qEnvironmentVariable("ZAVU_EVENT_DIALOG_PNG");
    if (file.isEmpty())
        GTEST_SKIP() << "ZAVU_EVENT_DIALOG_PNG is not set";
    Opened opened(MumsBirthday());
    opened.dialog.adjustSize();
    // save() returns false when the file cannot be written, which fails the test instead of
    // leaving an old picture unnoticed.
    EXPECT_TRUE(opened.dialog.grab().save(file, "PNG"));
}

} // namespace
