#include "QeloButtonDlg.h"

#include "calendar/today.h"
#include "core/appdir.h"

#include <QDate>
#include <QFileInfo>
#include <QRegularExpression>

CQELOButtonDlg::CQELOButtonDlg(const QString &appDir, QWidget *parent) : QWidget(parent), m_strAppDir(appDir)
{
    resize(kWidth, kHeight);
    m_picture = NewPicture(kWidth, kHeight);
}

void CQELOButtonDlg::InitializeFace(QDate today)
{
    LoadBackground(skinFile(QStringLiteral("bk.png")));
    const DateTexts date = DateTextsFor(today);
    m_record.year = date.year;
    m_record.month = date.month;
    m_record.day = date.day;
    m_record.lunarMonth = date.lunarMonth;
    m_record.lunarDay = date.lunarDay;
    m_record.weekdayCn = date.weekdayCn;
    m_record.weekdayEn = date.weekdayEn;
    CreateControls();
}

QString CQELOButtonDlg::weatherIconFile(const QString &iconCode) const
{
    static const QRegularExpression kValid(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
    if (!kValid.match(iconCode).hasMatch())
        return {};
    for (const QString &suffix : {QStringLiteral(".png"), QStringLiteral(".gif")}) {
        for (const QString &dir : WeatherIconDirs(m_strAppDir)) {
            QString file = dir + QStringLiteral("/d") + iconCode + suffix;
            if (QFileInfo::exists(file))
                return file;
        }
    }
    return {};
}

namespace {

// A field of the received record is new when it is not empty and differs from the one kept.
bool IsNew(const QString &received, const QString &kept)
{
    return !received.isEmpty() && received != kept;
}

const QString kAirQualityLabel = QStringLiteral("  空气质量:");

} // namespace

void CQELOButtonDlg::ApplyWeatherReport(const WeatherRecord &r)
{
    WeatherRecord &s = m_record;
    if (!r.year.isEmpty() && !r.month.isEmpty() && (IsNew(r.year, s.year) || IsNew(r.month, s.month))) {
        m_picYearMonth->SetText(QStringLiteral("%1年 %2月").arg(r.year, r.month));
        s.year = r.year;
        s.month = r.month;
        m_picYearMonth->show();
    }
    if (IsNew(r.day, s.day)) {
        m_picDay->SetText(r.day);
        s.day = r.day;
        m_picDay->show();
    }
    if (!r.lunarMonth.isEmpty() && !r.lunarDay.isEmpty() &&
        (IsNew(r.lunarMonth, s.lunarMonth) || IsNew(r.lunarDay, s.lunarDay))) {
        m_picLunar->SetText(QStringLiteral("农历  %1月%2").arg(r.lunarMonth, r.lunarDay));
        s.lunarMonth = r.lunarMonth;
        s.lunarDay = r.lunarDay;
    }
    if (!r.weekdayCn.isEmpty() && !r.weekdayEn.isEmpty() &&
        (IsNew(r.weekdayCn, s.weekdayCn) || IsNew(r.weekdayEn, s.weekdayEn))) {
        m_picWeek->SetText(QStringLiteral("星期%1 %2").arg(r.weekdayCn, r.weekdayEn));
        s.weekdayCn = r.weekdayCn;
        s.weekdayEn = r.weekdayEn;
        m_picWeek->show();
    }
    if (IsNew(r.weather, s.weather) || IsNew(r.temperature, s.temperature)) {
        m_picWeather->SetText(QStringLiteral("今天 %1  %2").arg(r.weather, r.temperature));
        s.weather = r.weather;
        s.temperature = r.temperature;
        m_picWeather->show();
    }
    if (IsNew(r.wind, s.wind)) {
        QString text = r.wind;
        if (!s.airQuality.isEmpty()) {
            text += kAirQualityLabel + s.airQuality;
            m_picWindAqi->SetHighlightRange(int(text.size()) - 1, int(text.size()));
        } else {
            m_picWindAqi->SetHighlightRange(0, 0);
        }
        m_picWindAqi->SetText(text);
        s.wind = r.wind;
        m_picWindAqi->show();
    }
    if (IsNew(r.iconCode, s.iconCode)) {
        const QString icon = weatherIconFile(r.iconCode);
        if (!icon.isEmpty()) {
            if (!m_picWeatherIcon) {
                Rect rect;
                rect.left = width() * 20 / 257;
                rect.top = height() * 157 / 200;
                rect.right = rect.left + width() * 25 / 257;
                rect.bottom = rect.top + height() * 25 / 200;
                m_picWeatherIcon = new CPicControlStatic(
                    QStringLiteral("WLog"), CPicControlStatic::kStyleText, rect, this, ID_WEATHER_ICON);
                m_picWeatherIcon->SetButtonImage(icon);
                m_picWeatherIcon->SetupControl(skinFile(QStringLiteral("bk.png")), false, QString(), 5, 1.0F,
                                               true, rect);
            } else {
                m_picWeatherIcon->SetButtonImage(icon);
            }
            s.iconCode = r.iconCode;
            m_picWeatherIcon->show();
        }
    }
    ComposeLayeredWindow();
}

void CQELOButtonDlg::ApplyAirQualityReport(const WeatherRecord &r)
{
    WeatherRecord &s = m_record;
    if (IsNew(r.airQuality, s.airQuality)) {
        s.airQuality = r.airQuality;
        const QString text = r.wind + kAirQualityLabel + r.airQuality;
        const int length = int(text.size());
        m_picWindAqi->SetHighlightRange(length - 1, length);
        m_picWindAqi->SetHighlightTextColor(length - 1, length, 255, 255, 255);
        m_picWindAqi->SetText(text);
        s.wind = r.wind;
        m_picWindAqi->show();
    }
    ComposeLayeredWindow();
}
