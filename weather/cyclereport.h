#pragma once

#include "net/weathercycle.h"

#include <QByteArray>
#include <QJsonObject>

#include <optional>

// The lines a weather cycle run as a process writes on its output, one JSON object each: `zavu cycle`
// writes its reports so; for the widget (`zavu cycle --for-widget`) it also passes on what the user is
// to be told, and ends with its gateway's state, which the next cycle's process goes on from.

struct CycleLine
{
    enum class Kind { Report, Message, GatewayState, Problem };
    Kind kind = Kind::Report;
    ReportCode code = ReportCode::Weather;              // of a report
    WeatherRecord record;                               // of a report
    QString message;                                    // for the user, in a message box
    QJsonObject gatewayState;                           // GatewayService::state
    WeatherProblem problem = WeatherProblem::NoWeather; // of a problem
    QString problemDetail;                              // its reason or place, when it has one
};

// The longest line the widget reads from a cycle's process, its line end aside: every report, message
// and problem is well under it. A longer line, or one never ended, breaks the protocol.
inline constexpr qsizetype kLongestCycleLine = 4096;
// The gateway's state (its cached answers) is the one longer line, at most this.
inline constexpr qsizetype kLongestStateLine = 1024 * 1024;
// The most lines a cycle writes: a report, a problem and messages for each of its few passes, and its
// gateway's state.
inline constexpr int kMostCycleLines = 64;

// The longest a line that starts with start may be: kLongestStateLine for the gateway's state (or
// what may still become it), kLongestCycleLine for any other.
qsizetype LongestCycleLine(QByteArrayView start);

// record with each field the rules of the pages leave out emptied: the date fields must name a day
// (and get its own names), the spare fields stay empty, the place and the weather texts are short
// printable text (IsShortText), the icon code names a file (IsSafeIconCode), the air-quality word is
// 优, 良, 中 or 差 and its detail is the index's (its category, its word, pollutant names as the
// standard writes them), the coming days as ReadComingDays reads them. What the process writes and
// what the widget takes: a report is handed over only when nothing had to be left out.
WeatherRecord CheckedRecord(WeatherRecord record);

// A line each, with its line end. A report is of the checked record (without its last coming days
// when they would make it longer than kLongestCycleLine); a message or a problem's detail is escaped
// where it is not printable, and cut.
QByteArray ReportLine(ReportCode code, const WeatherRecord &record);
QByteArray MessageLine(const QString &text);
QByteArray GatewayStateLine(const QJsonObject &state);
// Written before a weather report without weather: why there is none.
QByteArray ProblemLine(WeatherProblem problem, const QString &detail = {});

// A line as the writers above write it (its line end optional); nullopt for anything else: other
// fields, other values, a field CheckedRecord would leave out. A report whose year, month and day name
// no day of the calendar (2099/13/45) comes without its seven date fields; one that names a day comes
// with that day's own names (DateTextsFor).
std::optional<CycleLine> ReadCycleLine(QByteArrayView line);
