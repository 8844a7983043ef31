#pragma once

#include "events/event.h"

#include <QDate>
#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTimeEdit;

// A new event on day, prefilled from it: lunar (month, leap, day from the day's lunar date) or
// Gregorian, yearly, kind Other, start = day, no uid (the file gives one), a reminder on the day at
// 09:00. A day the lunar table does not reach gives a Gregorian event; an invalid day is today.
Event NewEventOn(QDate day, bool lunar);

// The dialog that adds, edits or removes one of the user's dates. It edits a copy: event() is the
// event given with what the user changed in the controls, so whatever the dialog does not show (the
// uid, the start of a yearly event, INTERVAL, COUNT, UNTIL, EXDATE, an unsupported rule, reminders
// it has no place for) and whatever it had to clamp to show (a month 13 from a hand-written file)
// stays as it was unless the user edits it. Save checks the event and says in the dialog what is
// wrong; it closes only on an event that can be kept.
//
// Code outside finds the controls by their object names: name, kind, calendar, repeat, lunarMonth,
// leapMonth, lunarDay, gregorianMonth, gregorianDay, onceDate, skip, rule, hasBirthYear, birthYear,
// ageCount, remindOnDay, remindTime, remindBefore, daysBefore, beforeTime, unsupported, error, buttons
// and remove.
class EventDialog : public QDialog
{
    Q_OBJECT

public:
    // done(Removed) after 删除; named as QDialog's Accepted and Rejected.
    static constexpr int Removed = 2; // NOLINT(readability-identifier-naming)

    EventDialog(const Event &event, bool isNew, QWidget *parent = nullptr);

    // What the dialog holds now.
    Event event() const;
    // What Save last refused, as the dialog shows it; empty when nothing is wrong.
    QString error() const;
    // Save: closes only on an event that can be kept.
    void accept() override;

private:
    // The date controls as they stand, in the dialog's own terms.
    struct DateShown
    {
        bool lunar = false;
        Repeat repeat = Repeat::Yearly;
        int lunarMonth = 1;
        bool leap = false;
        int lunarDay = 1;
        int gregorianMonth = 1;
        int gregorianDay = 1;
        QDate once;
    };

    void fill(const Event &event);
    DateShown dateShown() const;
    // The calendar changed: the other calendar's controls take the same day where it exists.
    void convertDate(bool toLunar);
    // The month and day controls of both calendars show date's.
    void showMonthDay(QDate date);
    // Enables, labels and shows what the other controls make relevant, then the rule line.
    void refresh();
    void showError(const QString &text);

    Event m_event;
    bool m_filling = false; // the dialog sets its controls: nothing the user edited
    // What the user edited, so that event() overwrites only that.
    bool m_nameEdited = false;
    bool m_dateEdited = false;
    bool m_dayEdited = false;
    bool m_birthEdited = false;
    bool m_onDayEdited = false;
    bool m_beforeEdited = false;
    // Where the reminders the controls show are in m_event.reminders; -1: none.
    qsizetype m_onDayIndex = -1;
    qsizetype m_beforeIndex = -1;

    QLineEdit *m_name = nullptr;
    QComboBox *m_kind = nullptr;
    QComboBox *m_calendar = nullptr;
    QComboBox *m_repeat = nullptr;
    QStackedWidget *m_datePages = nullptr;
    QComboBox *m_lunarMonth = nullptr;
    QCheckBox *m_leapMonth = nullptr;
    QComboBox *m_lunarDay = nullptr;
    QSpinBox *m_gregorianMonth = nullptr;
    QSpinBox *m_gregorianDay = nullptr;
    QDateEdit *m_onceDate = nullptr;
    QLabel *m_skipLabel = nullptr;
    QComboBox *m_skip = nullptr;
    QLabel *m_rule = nullptr;
    QCheckBox *m_hasBirthYear = nullptr;
    QSpinBox *m_birthYear = nullptr;
    QComboBox *m_ageCount = nullptr;
    QCheckBox *m_remindOnDay = nullptr;
    QTimeEdit *m_remindTime = nullptr;
    QCheckBox *m_remindBefore = nullptr;
    QSpinBox *m_daysBefore = nullptr;
    QTimeEdit *m_beforeTime = nullptr;
    QLabel *m_unsupported = nullptr;
    QLabel *m_error = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
    QPushButton *m_remove = nullptr;
};
