#include "eventdialog.h"

#include "calendar/lunar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

// The boxes' items in order: index i shows the i-th value.
constexpr std::array kKinds = {EventKind::Birthday, EventKind::Anniversary, EventKind::Memorial,
                               EventKind::Other};
constexpr std::array kRepeats = {Repeat::Yearly, Repeat::Monthly, Repeat::Once};
constexpr std::array kSkips = {Skip::Backward, Skip::Forward, Skip::Omit}; // the default first
constexpr int kSkipOmitIndex = 2;
constexpr int kLunarIndex = 0; // of the calendar box: 农历, 公历

constexpr qint64 kDaySeconds = 86400;
constexpr int kFirstBirthYear = 1800;
constexpr int kLastBirthYear = 2100;
constexpr int kMostDaysBefore = 30;
constexpr int kFirstTableYear = 1900;
constexpr int kLastTableYear = 2100;
constexpr int kLeapYear = 2000; // one with 29 February
const QTime kReminderTime(9, 0);
// A lunar date the table converts whole months around; a Gregorian one as far as anyone asks.
const QDate kFirstLunarOnce(1900, 2, 1);
const QDate kLastLunarOnce(2100, 12, 31);
const QDate kFirstOnce(1800, 1, 1);
const QDate kLastOnce(2199, 12, 31);
// The texts that wrap stay this narrow, whatever they say, so that the dialog fits a 1024x600 screen.
constexpr int kTextWidth = 400;
constexpr int kDialogWidth = 380;
constexpr qsizetype kMostRuleShown = 160;
constexpr qsizetype kMostRuleTip = 2000;
const QString kRed = QStringLiteral("color: #c62828");

template <typename T, std::size_t N> int IndexOf(const std::array<T, N> &values, T value)
{
    const auto found = std::find(values.begin(), values.end(), value);
    return found == values.end() ? 0 : int(found - values.begin());
}

QString DateText(QDate date)
{
    return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
}

std::optional<LunarDate> LunarOf(QDate date)
{
    return date.isValid() ? GregorianToLunar(date.year(), date.month(), date.day()) : std::nullopt;
}

// The most days a lunar month (or that month's leap month) has in any year of the table; 0 for a
// leap month no year has.
int MostLunarDays(int month, bool leap)
{
    static const auto kMost = [] {
        std::array<std::array<int, 2>, 13> most{};
        for (int year = kFirstTableYear; year <= kLastTableYear; ++year) {
            for (int m = 1; m <= 12; ++m)
                most[m][0] = std::max(most[m][0], LunarMonthDays({year, m, false, 1}));
            if (const int leapMonth = LunarLeapMonth(year); leapMonth > 0)
                most[leapMonth][1] = std::max(most[leapMonth][1], LunarMonthDays({year, leapMonth, true, 1}));
        }
        return most;
    }();
    return month >= 1 && month <= 12 ? kMost[std::size_t(month)][leap ? 1 : 0] : 0;
}

// Whether event's date, repeat and birth year can be kept; why not in the dialog's words.
bool DatesCanBeKept(const Event &event, QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (!event.unsupportedRule.isEmpty())
        return true; // its date stays as the file has it
    if (event.repeat == Repeat::Once) {
        if (!event.start.isValid())
            return fail(QStringLiteral("请选择日期"));
        if (event.lunar && (event.start < kFirstLunarOnce || event.start > kLastLunarOnce))
            return fail(QStringLiteral("农历日期只能在1900年2月1日至2100年12月31日之间"));
    } else {
        if (event.repeat == Repeat::Yearly && (event.month < 1 || event.month > 12))
            return fail(QStringLiteral("请选择月份"));
        const QList<int> days = event.monthDays.isEmpty() ? QList<int>{event.day} : event.monthDays;
        for (int day : days) {
            if (event.lunar && (day < 1 || day > 30))
                return fail(QStringLiteral("农历日子只能是初一到三十"));
            if (!event.lunar && (day < 1 || day > 31))
                return fail(QStringLiteral("日子只能是1日到31日"));
        }
        if (event.repeat == Repeat::Yearly) {
            if (event.lunar) {
                const QString month = LunarMonthTitle({0, event.month, event.leapMonth, 1});
                const int most = MostLunarDays(event.month, event.leapMonth);
                if (most == 0)
                    return fail(QStringLiteral("农历1900至2100年间没有%1，请选择其他月份").arg(month));
                if (event.day > most)
                    return fail(QStringLiteral("农历1900至2100年间的%1都没有%2，请选择其他日子")
                                    .arg(month, LunarDayName(event.day)));
            } else if (event.day > DaysInGregorianMonth(kLeapYear, event.month)) {
                return fail(QStringLiteral("%1月没有%2日").arg(event.month).arg(event.day));
            }
        }
    }
    // A monthly event counts no years: its birth year is not shown and not checked.
    if (event.birthYear && event.start.isValid() && event.repeat != Repeat::Monthly) {
        const auto lunarStart = event.lunar ? LunarOf(event.start) : std::nullopt;
        const int year = lunarStart ? lunarStart->year : event.start.year();
        if (*event.birthYear > year) {
            const QString what =
                event.kind == EventKind::Birthday ? QStringLiteral("出生年份") : QStringLiteral("始于年份");
            const QString calendar = event.lunar ? QStringLiteral("农历") : QString();
            const QString date =
                event.repeat == Repeat::Once ? QStringLiteral("日期") : QStringLiteral("起始日期");
            return fail(QStringLiteral("%1（%2%3年）晚于%4%5（%2%6年）")
                            .arg(what, calendar)
                            .arg(*event.birthYear)
                            .arg(date, DateText(event.start))
                            .arg(year));
        }
    }
    return true;
}

bool CanSave(const Event &event, QString *error)
{
    if (event.name.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("请填写名称");
        return false;
    }
    return DatesCanBeKept(event, error);
}

// A rule as the dialog quotes it: shortened, and with places to break the line, for a rule is one
// long word and a label would otherwise grow as wide as it.
QString Breakable(const QString &rule)
{
    const QString text = rule.size() > kMostRuleShown ? rule.left(kMostRuleShown) + u'…' : rule;
    QString shown;
    int run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        shown += text[i];
        ++run;
        const bool separator = text[i] == u';' || text[i] == u',' || text[i] == u'|' || text[i] == u' ';
        if ((separator || run >= 24) && !text[i].isHighSurrogate()) {
            shown += QChar(0x200B); // zero width space
            run = 0;
        }
    }
    return shown;
}

// The seconds from midnight a time edit shows.
qint64 SecondsOf(const QTimeEdit *edit)
{
    return edit->time().msecsSinceStartOfDay() / 1000;
}

QTimeEdit *NewTimeEdit(const char *name)
{
    auto *edit = new QTimeEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    edit->setTime(kReminderTime);
    return edit;
}

QHBoxLayout *Row(std::initializer_list<QWidget *> widgets)
{
    auto *row = new QHBoxLayout;
    for (QWidget *widget : widgets)
        row->addWidget(widget);
    row->addStretch(1);
    return row;
}

} // namespace

Event NewEventOn(QDate day, bool lunar)
{
    if (!day.isValid())
        day = QDate::currentDate();
    Event event;
    event.kind = EventKind::Other;
    event.repeat = Repeat::Yearly;
    event.start = day;
    event.reminders = {Reminder{QTime(0, 0).secsTo(kReminderTime)}};
    const auto date = lunar ? LunarOf(day) : std::nullopt;
    event.lunar = date.has_value();
    event.month = date ? date->month : day.month();
    event.leapMonth = date && date->leap;
    event.day = date ? date->day : day.day();
    return event;
}

EventDialog::EventDialog(const Event &event, bool isNew, QWidget *parent) : QDialog(parent), m_event(event)
{
    setWindowTitle(isNew ? QStringLiteral("添加事件") : QStringLiteral("编辑事件"));

    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setPlaceholderText(QStringLiteral("如：妈妈生日"));
    m_kind = new QComboBox;
    m_kind->setObjectName(QStringLiteral("kind"));
    for (EventKind kind : kKinds)
        m_kind->addItem(KindName(kind));
    m_calendar = new QComboBox;
    m_calendar->setObjectName(QStringLiteral("calendar"));
    m_calendar->addItems({QStringLiteral("农历"), QStringLiteral("公历")});
    m_repeat = new QComboBox;
    m_repeat->setObjectName(QStringLiteral("repeat"));
    m_repeat->addItems({QStringLiteral("每年"), QStringLiteral("每月"), QStringLiteral("仅一次")});

    // The date: one page for each of lunar, Gregorian and a single day.
    m_lunarMonth = new QComboBox;
    m_lunarMonth->setObjectName(QStringLiteral("lunarMonth"));
    for (int month = 1; month <= 12; ++month)
        m_lunarMonth->addItem(LunarMonthTitle({0, month, false, 1}));
    m_leapMonth = new QCheckBox(QStringLiteral("闰月"));
    m_leapMonth->setObjectName(QStringLiteral("leapMonth"));
    m_lunarDay = new QComboBox;
    m_lunarDay->setObjectName(QStringLiteral("lunarDay"));
    for (int day = 1; day <= 30; ++day)
        m_lunarDay->addItem(LunarDayName(day));
    m_gregorianMonth = new QSpinBox;
    m_gregorianMonth->setObjectName(QStringLiteral("gregorianMonth"));
    m_gregorianMonth->setRange(1, 12);
    m_gregorianMonth->setSuffix(QStringLiteral(" 月"));
    m_gregorianDay = new QSpinBox;
    m_gregorianDay->setObjectName(QStringLiteral("gregorianDay"));
    // 1 to 31 whatever the month: a day the month lacks is said on Save rather than changed silently.
    m_gregorianDay->setRange(1, 31);
    m_gregorianDay->setSuffix(QStringLiteral(" 日"));
    m_onceDate = new QDateEdit;
    m_onceDate->setObjectName(QStringLiteral("onceDate"));
    m_onceDate->setDisplayFormat(QStringLiteral("yyyy年M月d日"));
    m_onceDate->setCalendarPopup(true);
    m_datePages = new QStackedWidget;
    for (QHBoxLayout *row : {Row({m_lunarMonth, m_leapMonth, m_lunarDay}),
                             Row({m_gregorianMonth, m_gregorianDay}), Row({m_onceDate})}) {
        row->setContentsMargins(0, 0, 0, 0);
        auto *page = new QWidget;
        page->setLayout(row);
        m_datePages->addWidget(page);
    }
    m_skip = new QComboBox;
    m_skip->setObjectName(QStringLiteral("skip"));
    m_skip->addItems({QString(), QString(), QString()}); // worded by refresh(), for the date chosen
    m_skip->setToolTip(QStringLiteral("某年（某月）没有这一天，或没有这个闰月时"));
    m_rule = new QLabel;
    m_rule->setObjectName(QStringLiteral("rule"));
    m_rule->setWordWrap(true);
    m_rule->setTextFormat(Qt::PlainText);
    m_rule->setMaximumWidth(kTextWidth);

    m_hasBirthYear = new QCheckBox;
    m_hasBirthYear->setObjectName(QStringLiteral("hasBirthYear"));
    m_birthYear = new QSpinBox;
    m_birthYear->setObjectName(QStringLiteral("birthYear"));
    m_birthYear->setRange(kFirstBirthYear, kLastBirthYear);
    m_birthYear->setSuffix(QStringLiteral(" 年"));
    m_ageCount = new QComboBox;
    m_ageCount->setObjectName(QStringLiteral("ageCount"));
    m_ageCount->addItems({QStringLiteral("周岁"), QStringLiteral("虚岁")});

    m_remindOnDay = new QCheckBox(QStringLiteral("当天提醒"));
    m_remindOnDay->setObjectName(QStringLiteral("remindOnDay"));
    m_remindTime = NewTimeEdit("remindTime");
    m_remindBefore = new QCheckBox(QStringLiteral("提前"));
    m_remindBefore->setObjectName(QStringLiteral("remindBefore"));
    m_daysBefore = new QSpinBox;
    m_daysBefore->setObjectName(QStringLiteral("daysBefore"));
    m_daysBefore->setRange(1, kMostDaysBefore);
    m_daysBefore->setSuffix(QStringLiteral("天"));
    m_beforeTime = NewTimeEdit("beforeTime");

    m_unsupported = new QLabel;
    m_unsupported->setObjectName(QStringLiteral("unsupported"));
    m_unsupported->setWordWrap(true);
    m_unsupported->setMaximumWidth(kTextWidth);
    m_unsupported->setTextFormat(Qt::PlainText); // the rule is the file's text, never markup
    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setWordWrap(true);
    m_error->setMaximumWidth(kTextWidth);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setStyleSheet(kRed);
    m_error->hide();

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    m_buttons->setObjectName(QStringLiteral("buttons"));
    m_buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("保存"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    // Apart from Save and Cancel, at the other end of the row: not clicked for one of them.
    m_remove = new QPushButton(QStringLiteral("删除"));
    m_remove->setObjectName(QStringLiteral("remove"));
    m_remove->setAutoDefault(false);
    m_remove->setVisible(!isNew);

    // One compact form: the whole dialog is about 400 px high, inside a 1024x600 screen's work area.
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->addRow(QStringLiteral("名称："), m_name);
    form->addRow(QStringLiteral("类型："), Row({m_kind}));
    form->addRow(m_unsupported);
    form->addRow(QStringLiteral("重复："), Row({m_calendar, m_repeat}));
    form->addRow(QStringLiteral("日期："), m_datePages);
    m_skipLabel = new QLabel(QStringLiteral("没有这天时："));
    form->addRow(m_skipLabel, m_skip);
    form->addRow(QString(), m_rule);
    form->addRow(m_hasBirthYear, Row({m_birthYear, m_ageCount}));
    form->addRow(QStringLiteral("提醒："), Row({m_remindOnDay, m_remindTime}));
    form->addRow(QString(), Row({m_remindBefore, m_daysBefore, m_beforeTime}));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addWidget(m_error);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_remove);
    buttonRow->addWidget(m_buttons, 1);
    layout->addLayout(buttonRow);
    // Wide enough that the date row and the skip box are not squeezed.
    setMinimumWidth(kDialogWidth);

    fill(event);

    // Each control marks what it edits; the dialog's own changes (fill, conversion) do not.
    const auto marks = [this](bool *flag, bool *also = nullptr) {
        return [this, flag, also] {
            if (m_filling)
                return;
            *flag = true;
            if (also)
                *also = true;
            refresh();
        };
    };
    connect(m_name, &QLineEdit::textChanged, this, marks(&m_nameEdited));
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(m_calendar, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_filling)
            return;
        m_dateEdited = true;
        convertDate(index == kLunarIndex);
        refresh();
    });
    connect(m_repeat, &QComboBox::currentIndexChanged, this, marks(&m_dateEdited));
    // activated too: picking the value already shown confirms a value that was clamped to be shown.
    for (QComboBox *box : {m_lunarMonth, m_skip}) {
        connect(box, &QComboBox::currentIndexChanged, this, marks(&m_dateEdited));
        connect(box, &QComboBox::activated, this, marks(&m_dateEdited));
    }
    connect(m_lunarDay, &QComboBox::currentIndexChanged, this, marks(&m_dateEdited, &m_dayEdited));
    connect(m_lunarDay, &QComboBox::activated, this, marks(&m_dateEdited, &m_dayEdited));
    connect(m_leapMonth, &QCheckBox::toggled, this, marks(&m_dateEdited));
    connect(m_gregorianMonth, &QSpinBox::valueChanged, this, marks(&m_dateEdited));
    connect(m_gregorianDay, &QSpinBox::valueChanged, this, marks(&m_dateEdited, &m_dayEdited));
    connect(m_onceDate, &QDateEdit::dateChanged, this, [this](QDate date) {
        if (m_filling)
            return;
        m_dateEdited = true;
        showMonthDay(date); // a switch to a repeat goes on from the date
        refresh();
    });
    connect(m_hasBirthYear, &QCheckBox::toggled, this, marks(&m_birthEdited));
    connect(m_birthYear, &QSpinBox::valueChanged, this, marks(&m_birthEdited));
    connect(m_ageCount, &QComboBox::currentIndexChanged, this, marks(&m_birthEdited));
    connect(m_remindOnDay, &QCheckBox::toggled, this, marks(&m_onDayEdited));
    connect(m_remindTime, &QTimeEdit::timeChanged, this, marks(&m_onDayEdited));
    connect(m_remindBefore, &QCheckBox::toggled, this, marks(&m_beforeEdited));
    connect(m_daysBefore, &QSpinBox::valueChanged, this, marks(&m_beforeEdited));
    connect(m_beforeTime, &QTimeEdit::timeChanged, this, marks(&m_beforeEdited));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &EventDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &EventDialog::reject);
    connect(m_remove, &QPushButton::clicked, this, [this] { done(Removed); });
}

void EventDialog::fill(const Event &event)
{
    m_filling = true;
    m_name->setText(event.name);
    m_name->setCursorPosition(0); // a long name shows its start
    m_kind->setCurrentIndex(IndexOf(kKinds, event.kind));
    m_calendar->setCurrentIndex(event.lunar ? kLunarIndex : 1);
    m_repeat->setCurrentIndex(IndexOf(kRepeats, event.repeat));
    m_skip->setCurrentIndex(IndexOf(kSkips, event.skip));

    // What a file may hold out of range is shown clamped; event() keeps it until the user edits it.
    m_lunarMonth->setCurrentIndex(std::clamp(event.month, 1, 12) - 1);
    m_leapMonth->setChecked(event.lunar && event.leapMonth);
    m_lunarDay->setCurrentIndex(std::clamp(event.day, 1, 30) - 1);
    m_gregorianMonth->setValue(std::clamp(event.month, 1, 12));
    m_gregorianDay->setValue(std::clamp(event.day, 1, 31));
    if (event.lunar)
        m_onceDate->setDateRange(kFirstLunarOnce, kLastLunarOnce);
    else
        m_onceDate->setDateRange(kFirstOnce, kLastOnce);
    m_onceDate->setDate(event.start.isValid() ? event.start : QDate::currentDate());
    // The other calendar's controls show the same day, ready for a switch of calendar; a single day's
    // show its date, ready for a switch to a repeat.
    if (event.repeat == Repeat::Once && event.start.isValid())
        showMonthDay(event.start);
    else
        convertDate(!event.lunar);

    m_hasBirthYear->setChecked(event.birthYear.has_value());
    // Without one, the box offers the year the event starts: never after it.
    const QDate from = event.start.isValid() ? event.start : QDate::currentDate();
    const auto fromLunar = event.lunar ? LunarOf(from) : std::nullopt;
    m_birthYear->setValue(event.birthYear.value_or(fromLunar ? fromLunar->year : from.year()));
    m_ageCount->setCurrentIndex(event.ageCount == AgeCount::Nominal ? 1 : 0);

    // The first reminder on the day and the first before it; any others stay in event() as they are.
    for (qsizetype i = 0; i < event.reminders.size(); ++i) {
        const qint64 offset = event.reminders[i].offsetSeconds;
        if (offset >= 0 && offset < kDaySeconds && m_onDayIndex < 0)
            m_onDayIndex = i;
        else if (offset < 0 && m_beforeIndex < 0)
            m_beforeIndex = i;
    }
    m_remindOnDay->setChecked(m_onDayIndex >= 0);
    if (m_onDayIndex >= 0)
        m_remindTime->setTime(QTime(0, 0).addSecs(int(event.reminders[m_onDayIndex].offsetSeconds)));
    m_remindBefore->setChecked(m_beforeIndex >= 0);
    if (m_beforeIndex >= 0) {
        // -3 days + 09:00 is 3 days before at 09:00: days rounded up, the rest the time of day.
        const qint64 offset = event.reminders[m_beforeIndex].offsetSeconds;
        const qint64 days = -(offset / kDaySeconds) + (offset % kDaySeconds != 0 ? 1 : 0);
        const qint64 time = offset % kDaySeconds == 0 ? 0 : offset % kDaySeconds + kDaySeconds;
        m_daysBefore->setValue(int(std::clamp<qint64>(days, 1, kMostDaysBefore)));
        m_beforeTime->setTime(QTime(0, 0).addSecs(int(time)));
    }

    if (!event.unsupportedRule.isEmpty()) {
        m_unsupported->setText(
            QStringLiteral("%1：%2\n日期和重复不能在这里修改，其余照常保存。")
                .arg(QString::fromUtf16(kUnsupportedRule), Breakable(event.unsupportedRule)));
        m_unsupported->setToolTip(event.unsupportedRule.left(kMostRuleTip));
        for (QWidget *control : {static_cast<QWidget *>(m_calendar), static_cast<QWidget *>(m_repeat),
                                 static_cast<QWidget *>(m_datePages), static_cast<QWidget *>(m_skip)})
            control->setEnabled(false);
    }
    m_unsupported->setVisible(!event.unsupportedRule.isEmpty());
    m_filling = false;
    refresh();
}

EventDialog::DateShown EventDialog::dateShown() const
{
    return {m_calendar->currentIndex() == kLunarIndex,
            kRepeats[std::size_t(m_repeat->currentIndex())],
            m_lunarMonth->currentIndex() + 1,
            m_leapMonth->isChecked(),
            m_lunarDay->currentIndex() + 1,
            m_gregorianMonth->value(),
            m_gregorianDay->value(),
            m_onceDate->date()};
}

void EventDialog::convertDate(bool toLunar)
{
    const bool filling = m_filling;
    m_filling = true;
    const DateShown shown = dateShown();
    if (toLunar)
        m_onceDate->setDateRange(kFirstLunarOnce, kLastLunarOnce);
    else
        m_onceDate->setDateRange(kFirstOnce, kLastOnce);

    if (shown.repeat == Repeat::Monthly) {
        // Only the day of the month counts: the same number.
        if (toLunar)
            m_lunarDay->setCurrentIndex(std::min(shown.gregorianDay, 30) - 1);
        else
            m_gregorianDay->setValue(shown.lunarDay);
        m_filling = filling;
        return;
    }
    if (shown.repeat == Repeat::Once) {
        showMonthDay(shown.once);
        m_filling = filling;
        return;
    }
    // The day in the year the event starts (or this year), else the nearest year that has it: a leap
    // month or a 29 February is there only in some years.
    const QDate reference = m_event.start.isValid() ? m_event.start : QDate::currentDate();
    if (toLunar) {
        const int from = std::clamp(reference.year(), kFirstTableYear + 1, kLastTableYear);
        QDate date;
        for (int step = 0; step < 8 && !date.isValid(); ++step)
            date = QDate(from + step, shown.gregorianMonth, shown.gregorianDay);
        if (!date.isValid()) // 31 April: its month's last day
            date = QDate(from, shown.gregorianMonth, DaysInGregorianMonth(from, shown.gregorianMonth));
        if (const auto lunar = LunarOf(date)) {
            m_lunarMonth->setCurrentIndex(lunar->month - 1);
            m_leapMonth->setChecked(lunar->leap);
            m_lunarDay->setCurrentIndex(lunar->day - 1);
        }
    } else {
        const auto referenceLunar = LunarOf(reference);
        const int from = referenceLunar ? referenceLunar->year
                                        : std::clamp(reference.year(), kFirstTableYear, kLastTableYear);
        const auto in = [&shown](int year) {
            return LunarToGregorian({year, shown.lunarMonth, shown.leap, shown.lunarDay});
        };
        QDate date;
        for (int year = from; year <= kLastTableYear && !date.isValid(); ++year)
            date = in(year);
        for (int year = from - 1; year >= kFirstTableYear && !date.isValid(); --year)
            date = in(year);
        if (!date.isValid()) // a day no year has: the ordinary month's last day
            date = LunarToGregorian(
                {from, shown.lunarMonth, false, LunarMonthDays({from, shown.lunarMonth, false, 1})});
        if (date.isValid()) {
            m_gregorianMonth->setValue(date.month());
            m_gregorianDay->setValue(date.day());
        }
    }
    m_filling = filling;
}

void EventDialog::showMonthDay(QDate date)
{
    if (!date.isValid())
        return;
    const bool filling = m_filling;
    m_filling = true;
    if (const auto lunar = LunarOf(date)) {
        m_lunarMonth->setCurrentIndex(lunar->month - 1);
        m_leapMonth->setChecked(lunar->leap);
        m_lunarDay->setCurrentIndex(lunar->day - 1);
    }
    m_gregorianMonth->setValue(date.month());
    m_gregorianDay->setValue(date.day());
    m_filling = filling;
}

Event EventDialog::event() const
{
    Event event = m_event;
    if (m_nameEdited)
        event.name = m_name->text().trimmed();
    event.kind = kKinds[std::size_t(m_kind->currentIndex())];

    if (m_dateEdited && m_event.unsupportedRule.isEmpty()) {
        const DateShown shown = dateShown();
        event.lunar = shown.lunar;
        event.repeat = shown.repeat;
        event.skip = kSkips[std::size_t(m_skip->currentIndex())];
        // A single day's date is its start, and stays the start when it becomes a repeat.
        if (shown.repeat == Repeat::Once || m_event.repeat == Repeat::Once)
            event.start = shown.once;
        if (shown.repeat == Repeat::Once) {
            // Its month and day as the file's reader gives them.
            const auto lunar = shown.lunar ? LunarOf(shown.once) : std::nullopt;
            event.month = lunar ? lunar->month : shown.once.month();
            event.leapMonth = lunar && lunar->leap;
            event.day = lunar ? lunar->day : shown.once.day();
        } else {
            event.day = shown.lunar ? shown.lunarDay : shown.gregorianDay;
            if (shown.repeat == Repeat::Yearly) {
                event.month = shown.lunar ? shown.lunarMonth : shown.gregorianMonth;
                event.leapMonth = shown.lunar && shown.leap;
            }
        }
        // 每月初一、十五 stays until the day is changed or the repeat is no longer monthly.
        if (m_dayEdited || shown.repeat != Repeat::Monthly)
            event.monthDays.clear();
    }

    if (m_birthEdited) {
        event.birthYear = m_hasBirthYear->isChecked() ? std::optional(m_birthYear->value()) : std::nullopt;
        event.ageCount = m_ageCount->currentIndex() == 1 ? AgeCount::Nominal : AgeCount::Completed;
    }

    // The reminders shown are changed where they are in the list, a new one goes last; those the
    // dialog does not show stay as they were.
    QList<qsizetype> gone;
    const auto put = [&](bool edited, qsizetype index, bool on, qint64 offset) {
        if (!edited)
            return;
        if (!on) {
            if (index >= 0)
                gone << index;
        } else if (index >= 0) {
            event.reminders[index] = Reminder{offset};
        } else {
            event.reminders << Reminder{offset};
        }
    };
    put(m_onDayEdited, m_onDayIndex, m_remindOnDay->isChecked(), SecondsOf(m_remindTime));
    put(m_beforeEdited, m_beforeIndex, m_remindBefore->isChecked(),
        -m_daysBefore->value() * kDaySeconds + SecondsOf(m_beforeTime));
    std::sort(gone.begin(), gone.end(), std::greater<>());
    for (qsizetype index : gone)
        event.reminders.removeAt(index);
    return event;
}

void EventDialog::refresh()
{
    const Event shown = event();
    const bool supported = shown.unsupportedRule.isEmpty();
    const bool monthly = shown.repeat == Repeat::Monthly;
    const bool yearly = shown.repeat == Repeat::Yearly;
    const DateShown controls = dateShown();
    m_datePages->setCurrentIndex(controls.repeat == Repeat::Once ? 2 : controls.lunar ? 0 : 1);
    m_lunarMonth->setEnabled(controls.repeat != Repeat::Monthly);
    m_leapMonth->setEnabled(controls.repeat != Repeat::Monthly);
    m_gregorianMonth->setEnabled(controls.repeat != Repeat::Monthly);

    // What to do without the day only matters for a day some months or years lack.
    bool lacking = false;
    for (int day : shown.monthDays.isEmpty() ? QList<int>{shown.day} : shown.monthDays) {
        if (yearly)
            lacking = lacking || (shown.lunar ? day >= 30 || shown.leapMonth : shown.month == 2 && day >= 29);
        else if (monthly)
            lacking = lacking || day >= (shown.lunar ? 30 : 29);
    }
    m_skip->setEnabled(supported && lacking);
    m_skipLabel->setEnabled(supported && lacking);
    // A leap month's own words only where there can be one.
    const bool leapWords = shown.lunar && yearly;
    m_skip->setItemText(0, leapWords ? QStringLiteral("取该月最后一天（闰月取本月）")
                                     : QStringLiteral("取该月最后一天"));
    m_skip->setItemText(1, leapWords ? QStringLiteral("顺延到下一天（闰月取下月）")
                                     : QStringLiteral("顺延到下一天"));
    m_skip->setItemText(kSkipOmitIndex,
                        monthly ? QStringLiteral("当月不提醒") : QStringLiteral("当年不提醒"));

    const bool birthday = shown.kind == EventKind::Birthday;
    m_hasBirthYear->setText(birthday ? QStringLiteral("出生年份") : QStringLiteral("始于年份"));
    m_hasBirthYear->setEnabled(!monthly);
    m_birthYear->setEnabled(!monthly && m_hasBirthYear->isChecked());
    m_birthYear->setPrefix(shown.lunar ? QStringLiteral("农历 ") : QString());
    m_ageCount->setEnabled(birthday && !monthly && m_hasBirthYear->isChecked());
    m_remindTime->setEnabled(m_remindOnDay->isChecked());
    m_daysBefore->setEnabled(m_remindBefore->isChecked());
    m_beforeTime->setEnabled(m_remindBefore->isChecked());

    // What Save would refuse in the date is said as it is chosen, in place of the next day; a refusal
    // said before is no longer current.
    m_error->hide();
    QString rule = RuleText(shown);
    QString problem;
    const bool keepable = DatesCanBeKept(shown, &problem);
    m_rule->setForegroundRole(keepable ? QPalette::PlaceholderText : QPalette::WindowText);
    m_rule->setStyleSheet(keepable ? QString() : kRed);
    if (!keepable) {
        rule += u'\n' + problem;
    } else if (supported && yearly) {
        const QDate today = QDate::currentDate();
        const QList<QDate> next = ExpandEvent(shown, today, today.addYears(200));
        rule += next.isEmpty() ? QStringLiteral("\n下次：无")
                               : QStringLiteral("\n下次：%1").arg(DateText(next.front()));
        if (const auto age = next.isEmpty() ? std::nullopt : AgeOn(shown, next.front()))
            rule += QStringLiteral(" · ") + AgeText(shown, *age);
    }
    m_rule->setText(rule);
}

void EventDialog::accept()
{
    QString problem;
    if (!CanSave(event(), &problem)) {
        showError(problem);
        return;
    }
    m_error->clear();
    m_error->hide();
    QDialog::accept();
}

QString EventDialog::error() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

void EventDialog::showError(const QString &text)
{
    m_error->setText(text);
    m_error->show();
}
