#include "worker.h"

#include "calendar/citydirectory.h"
#include "calendar/codepage.h"
#include "calendar/pinyin.h"
#include "core/gifcheck.h"
#include "download.h"
#include "http.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The location of the machine: the place named in the settings, or the location service's answer.
void Locate(const WorkerInputs &inputs, QString &province, QString &city)
{
    province.clear();
    city.clear();
    if (!inputs.province.isEmpty() && !inputs.city.isEmpty()) {
        province = inputs.province;
        city = inputs.city;
        return;
    }
    LocateByIp(inputs.urls, province, city);
}

// Downloads the GIF of iconCode unless an icon directory holds it already.
void FetchIcon(const WorkerInputs &inputs, const QString &iconCode)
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

bool IsSafeIconCode(const QString &code)
{
    if (code.isEmpty() || code.size() > 8)
        return false;
    for (const QChar c : code) {
        if (!(c >= u'0' && c <= u'9') && !(c >= u'a' && c <= u'z') && !(c >= u'A' && c <= u'Z'))
            return false;
    }
    return true;
}

QString IconDownloadDir(const QStringList &dirs)
{
    for (const QString &dir : dirs) {
        if (QDir().mkpath(dir) && QFileInfo(dir).isWritable())
            return dir;
    }
    return {};
}

void WeatherWorker(const WorkerInputs &inputs, const ReportCallback &report)
{
    QString province;
    QString city;
    for (int restarts = 0;; ++restarts) {
        WeatherRecord record;
        Locate(inputs, province, city);

        QString cityCode;
        FindCityID(province, city, cityCode, inputs.cityDirectoryFile);
        GetTodayInfo(inputs.urls, cityCode, record.year, record.month, record.day, record.lunarMonth,
                     record.lunarDay, record.weekdayCn, record.weekdayEn, true);
        record.province = province;
        record.city = city;
        record.cityPinyin = GbkToText(HanziToPinyin(city));

        FetchWeather(inputs.urls, cityCode, record);
        if (!IsSafeIconCode(record.iconCode))
            record.iconCode.clear(); // it names a file and a URL: nothing else may pass
        if (!record.iconCode.isEmpty())
            FetchIcon(inputs, record.iconCode);
        if (TransfersStopped())
            return;
        report(COPYDATA_WEATHER, record);

        bool moved = false;
        QString level;
        for (int attempt = 0; !record.cityPinyin.isEmpty() && attempt < inputs.airQualityAttempts;
             ++attempt) {
            FetchAirQuality(inputs.urls, record.cityPinyin, level);
            if (!level.isEmpty()) {
                record.airQuality = level;
                break;
            }
            Locate(inputs, province, city);
            if (province != record.province || city != record.city) {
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
        report(COPYDATA_AIR_QUALITY, record);
        return;
    }
}
