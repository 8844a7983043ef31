#include "weathercycle.h"

#include "core/gifcheck.h"
#include "core/weathericon.h"
#include "download.h"
#include "http.h"
#include "places/citydirectory.h"
#include "places/codepage.h"
#include "places/pinyin.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The location of the machine: the place named in the settings, or the location service's answer.
Location Locate(const WeatherCycleInputs &inputs, const ServiceNotice &notice)
{
    if (!inputs.province.isEmpty() && !inputs.city.isEmpty())
        return {inputs.province, inputs.city};
    return LocateByIp(inputs.urls, notice).value_or(Location{});
}

// Downloads the GIF of iconCode unless an icon directory holds it already.
void FetchIcon(const WeatherCycleInputs &inputs, const QString &iconCode)
{
    const QString name = QStringLiteral("d%1.gif").arg(iconCode);
    for (const QString &dir : inputs.iconDirs) {
        if (QFileInfo::exists(dir + u'/' + name))
            return;
    }
    const QString dir = IconDownloadDir(inputs.iconDirs);
    if (dir.isEmpty())
        return;
    // Only a whole GIF is kept: a server may answer anything with 200, or close the connection early.
    DownloadFile(inputs.urls.weatherBaseUrl + QStringLiteral("/m/i/weatherpic/29x20/") + name,
                 dir + u'/' + name, DefaultDownloadOptions(), nullptr, IsCompleteGif);
}

} // namespace

QString IconDownloadDir(const QStringList &dirs)
{
    for (const QString &dir : dirs) {
        if (QDir().mkpath(dir) && QFileInfo(dir).isWritable())
            return dir;
    }
    return {};
}

void RunWeatherCycle(const WeatherCycleInputs &inputs, const ReportCallback &report,
                     const ServiceNotice &notice)
{
    for (int restarts = 0;; ++restarts) {
        WeatherRecord record;
        const Location place = Locate(inputs, notice);

        const CityDirectorySearch directory =
            FindCityID(inputs.cityDirectoryFile, place.province, place.city);
        if (directory.status == CityDirectorySearch::Status::Missing && notice)
            notice(QString::fromUtf16(kCityDirectoryMissingText));
        const QString cityCode = directory.cityId; // empty when nothing matched
        SetDateFields(record, TodayDateTexts(inputs.urls, cityCode, true, notice));
        record.province = place.province;
        record.city = place.city;
        record.cityPinyin = GbkToText(HanziToPinyin(place.city));

        record = FetchWeather(inputs.urls, cityCode, std::move(record), notice);
        if (auto days = FetchComingDays(inputs.urls, cityCode, notice))
            record.comingDays = std::move(*days);
        if (!IsSafeIconCode(record.iconCode))
            record.iconCode.clear(); // it names a file and a URL: nothing else may pass
        if (!record.iconCode.isEmpty())
            FetchIcon(inputs, record.iconCode);
        if (TransfersStopped())
            return;
        report(ReportCode::Weather, record);

        bool moved = false;
        QString level;
        AirQualityDetail detail;
        for (int attempt = 0; !record.cityPinyin.isEmpty() && attempt < inputs.airQualityAttempts;
             ++attempt) {
            FetchAirQuality(inputs.urls, record.cityPinyin, level, &detail, notice);
            if (!level.isEmpty()) {
                record.airQuality = level;
                record.airQualityDetail = detail;
                break;
            }
            const Location now = Locate(inputs, notice);
            if (now.province != record.province || now.city != record.city) {
                moved = true;
                break;
            }
            if (!SleepUnlessStopped(inputs.airQualityWait))
                return;
        }
        if (TransfersStopped())
            return;
        if (moved && restarts < inputs.maxRestarts)
            continue; // the machine moved: start over, without a final report for this pass
        report(ReportCode::AirQuality, record);
        return;
    }
}
