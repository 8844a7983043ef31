// The gateway's reading of Open-Meteo's answers: whatever the bytes, a page holds only what the
// answer gives, as a number in a declared, known unit, for the place and the day asked about. The
// bytes are also read as the gateway's coming-days answer, as the widget reads it.

#include "core/weathericon.h"
#include "fuzzinput.h"
#include "gateway/sources.h"
#include "net/services.h"
#include "net/weathercycle.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <initializer_list>

namespace {

// Whether block[name] (its first element for a daily block) is a number and units[name] a text,
// for one of names: an independent look at the answer, not through the reader.
bool Gives(const QJsonObject &answer, const char *block, const char *units, bool arrays,
           std::initializer_list<const char *> names)
{
    const QJsonObject values = answer.value(QLatin1StringView(block)).toObject();
    for (const char *name : names) {
        const QString key = QString::fromLatin1(name);
        if (!values.contains(key))
            continue;
        const QJsonValue value = arrays ? values.value(key).toArray().at(0) : values.value(key);
        return value.isDouble() &&
               !answer.value(QLatin1StringView(units)).toObject().value(key).toString().isEmpty();
    }
    return false;
}

bool DailyGives(const QJsonObject &answer, std::initializer_list<const char *> names)
{
    return Gives(answer, "daily", "daily_units", true, names);
}

bool CurrentGives(const QJsonObject &answer, const char *name, const char *oldName)
{
    return answer.contains(QStringLiteral("current"))
               ? Gives(answer, "current", "current_units", false, {name})
               : Gives(answer, "current_weather", "current_weather_units", false, {oldName});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QJsonObject answer = QJsonDocument::fromJson(bytes).object();
    const ForecastReading reading = ReadForecast(answer);
    // The place the answer is for, and a moment of the day it gives, so that pages can be made.
    const Place place{QStringLiteral("省"), QStringLiteral("市"), QStringLiteral("101010100"),
                      reading.latitude.value_or(0), reading.longitude.value_or(0)};
    const std::optional<QDate> day = reading.day ? reading.day : reading.currentDay;
    const QDateTime now = day && reading.utcOffsetSeconds
                              ? QDateTime(*day, QTime(12, 0), Qt::UTC).addSecs(-*reading.utcOffsetSeconds)
                              : QDateTime::currentDateTimeUtc();

    if (const auto page = ForecastPage(reading, place, now)) {
        FUZZ_CHECK(reading.day && answer.contains(QStringLiteral("latitude")));
        FUZZ_CHECK(page->contains(QStringLiteral("date_y")));
        if (page->contains(QStringLiteral("temp1")))
            FUZZ_CHECK(DailyGives(answer, {"temperature_2m_max"}) &&
                       DailyGives(answer, {"temperature_2m_min"}));
        if (page->contains(QStringLiteral("weather1"))) {
            FUZZ_CHECK(DailyGives(answer, {"weather_code", "weathercode"}));
            const int icon = page->value(QStringLiteral("img1")).toString().toInt();
            FUZZ_CHECK((icon >= 0 && icon <= 31) || icon == 53);
        }
        if (page->contains(QStringLiteral("wind1")))
            FUZZ_CHECK(DailyGives(answer, {"wind_speed_10m_max", "windspeed_10m_max"}));
        FUZZ_CHECK(page->size() > 3); // more than the place and the date
    }
    if (const auto page = CityInfoPage(reading, place, now)) {
        FUZZ_CHECK(page->contains(QStringLiteral("temp1")) == page->contains(QStringLiteral("temp2")));
        if (page->contains(QStringLiteral("temp1")))
            FUZZ_CHECK(DailyGives(answer, {"temperature_2m_max"}) &&
                       DailyGives(answer, {"temperature_2m_min"}));
        if (page->contains(QStringLiteral("weather")))
            FUZZ_CHECK(DailyGives(answer, {"weather_code", "weathercode"}));
    }
    if (const auto page = ConditionsPage(reading, place, now)) {
        if (page->contains(QStringLiteral("temp")))
            FUZZ_CHECK(CurrentGives(answer, "temperature_2m", "temperature"));
        if (page->contains(QStringLiteral("WD")))
            FUZZ_CHECK(CurrentGives(answer, "wind_direction_10m", "winddirection"));
        if (page->contains(QStringLiteral("WS"))) {
            FUZZ_CHECK(CurrentGives(answer, "wind_speed_10m", "windspeed"));
            const int force = page->value(QStringLiteral("WS")).toString().chopped(1).toInt();
            FUZZ_CHECK(force >= 0 && force <= 17); // GB/T 28591-2012 goes to 17
        }
    }

    // The coming days: in order, as many as asked for; the widget reads back what the page says.
    const std::vector<ForecastDay> days = ReadForecastDays(answer);
    FUZZ_CHECK(days.size() <= std::size_t(kForecastDays));
    for (std::size_t i = 1; i < days.size(); ++i)
        FUZZ_CHECK(days[i - 1].day < days[i].day);
    if (const auto page = ComingDaysPage(reading, days, place, now)) {
        const std::vector<DayForecast> read =
            ReadComingDays(QString::fromUtf8(QJsonDocument(*page).toJson(QJsonDocument::Compact)));
        FUZZ_CHECK(!read.empty() && read.size() <= days.size());
        for (const DayForecast &day : read)
            FUZZ_CHECK(std::any_of(days.begin(), days.end(),
                                   [&](const ForecastDay &d) { return d.day == day.date; }));
    }
    // The same bytes as the gateway's answer, read by the widget: dates in order, icon codes safe.
    const std::vector<DayForecast> coming = ReadComingDays(QString::fromUtf8(bytes));
    FUZZ_CHECK(coming.size() <= 16);
    for (std::size_t i = 0; i < coming.size(); ++i) {
        FUZZ_CHECK(coming[i].iconCode.isEmpty() || IsSafeIconCode(coming[i].iconCode));
        FUZZ_CHECK(i == 0 || coming[i - 1].date < coming[i].date);
    }

    // The same bytes as an air-quality answer: an index only from all six pollutants.
    const AirQualityReading air = ReadAirQuality(answer);
    const Place airPlace{QString(), QString(), QString(), air.latitude.value_or(0),
                         air.longitude.value_or(0)};
    const QDateTime airNow =
        air.currentDay && air.utcOffsetSeconds
            ? QDateTime(*air.currentDay, QTime(12, 0), Qt::UTC).addSecs(-*air.utcOffsetSeconds)
            : now;
    if (const auto aqi = AirQualityIndex(air, airPlace, airNow)) {
        FUZZ_CHECK(*aqi >= 0 && *aqi <= 500);
        for (const char *name :
             {"pm2_5", "pm10", "ozone", "nitrogen_dioxide", "sulphur_dioxide", "carbon_monoxide"})
            FUZZ_CHECK(Gives(answer, "current", "current_units", false, {name}));
    }
    return 0;
}
