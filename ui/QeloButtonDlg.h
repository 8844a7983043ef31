#pragma once

#include "PicControlStatic.h"
#include "WeatherRecord.h"

#include <QImage>
#include <QWidget>

// The calendar window: its skin background, its controls and the record of what it shows, composed
// into one 253 x 185 picture with per-pixel alpha. The window paints that picture and nothing else.
class CQELOButtonDlg : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 253;
    static constexpr int kHeight = 185;

    // Control identifiers; 200, 204 and 205 arrive as commands when clicked.
    enum ControlId {
        ID_YEAR_MONTH = 3000,
        ID_MIN = 204,
        ID_CLOSE = 205,
        ID_DAY = 3001,
        ID_LUNAR = 3002,
        ID_WEEK = 3003,
        ID_LOGO = 200,
        ID_WEATHER = 3006,
        ID_WIND_AQI = 3007,
        ID_WEATHER_ICON = 0,
    };

    explicit CQELOButtonDlg(const QString &appDir, QWidget *parent = nullptr);

    // Loads the skin, fills the date fields from today's date and creates the controls.
    void InitializeFace(QDate today);

    bool LoadBackground(const QString &path);
    void CreateControls();

    // Applies a worker's reports: code 0 (date and weather) and code 1 (air quality); each ends with a
    // composition.
    void ApplyWeatherReport(const WeatherRecord &record);
    void ApplyAirQualityReport(const WeatherRecord &record);

    const WeatherRecord &record() const { return m_record; }
    const QImage &picture() const { return m_picture; }
    QString skinFile(const QString &name) const;

public slots:
    // Builds the window's picture anew: background first, then every visible control in child order.
    void ComposeLayeredWindow();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The icon file for an icon code: PNG before GIF, in the icon directories in order; empty when
    // there is none or the code is not 1 to 8 ASCII letters or digits.
    QString weatherIconFile(const QString &iconCode) const;

    QString m_strAppDir;
    QImage m_pBkImage;
    QImage m_picture;
    WeatherRecord m_record;

public:
    // The controls, created by CreateControls (the weather icon by the first icon report).
    CPicControlStatic *m_picYearMonth = nullptr;
    CPicControlStatic *m_picMin = nullptr;
    CPicControlStatic *m_picClose = nullptr;
    CPicControlStatic *m_picDay = nullptr;
    CPicControlStatic *m_picLunar = nullptr;
    CPicControlStatic *m_picWeek = nullptr;
    CPicControlStatic *m_picLogo = nullptr;
    CPicControlStatic *m_picWeather = nullptr;
    CPicControlStatic *m_picWindAqi = nullptr;
    CPicControlStatic *m_picWeatherIcon = nullptr;
};
