#pragma once

#include "weathercycle.h"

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

// A line each, with its line end.
QByteArray ReportLine(ReportCode code, const WeatherRecord &record);
QByteArray MessageLine(const QString &text);
QByteArray GatewayStateLine(const QJsonObject &state);
// Written before a weather report without weather: why there is none.
QByteArray ProblemLine(WeatherProblem problem, const QString &detail = {});

// A line as the writers above write it (its line end optional); nullopt for anything else. A report
// whose year, month and day name no day of the calendar (2099/13/45) comes without its seven date
// fields; one that names a day comes with that day's own names (DateTextsFor).
std::optional<CycleLine> ReadCycleLine(QByteArrayView line);
