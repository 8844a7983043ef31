#include "QeloButtonDlg.h"

#include "calendar/today.h"
#include "core/appdir.h"
#include "core/textnumber.h"
#include "net/http.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>
#include <QToolTip>
#include <QUrl>

#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Fields 0 to 6 of record: the date texts of day.
void SetDateFields(WeatherRecord &record, QDate day)
{
    const DateTexts date = DateTextsFor(day);
    record.year = date.year;
    record.month = date.month;
    record.day = date.day;
    record.lunarMonth = date.lunarMonth;
    record.lunarDay = date.lunarDay;
    record.weekdayCn = date.weekdayCn;
    record.weekdayEn = date.weekdayEn;
}

// The day a record's date fields name; invalid when they name none.
QDate RecordDate(const WeatherRecord &record)
{
    return QDate(LeadingInteger(record.year), LeadingInteger(record.month), LeadingInteger(record.day));
}

// Said over the weather lines when no place could be found: the weather of some other place would
// be worse than none.
constexpr auto kPlaceUnknownTip =
    u"无法确定所在的城市：请在 zavu.conf 的 [widget] 中设置 Province 和 City（如 Province = 广东，City = "
    u"深圳）\n"
    u"Could not tell which city you are in: set Province and City in [widget] of zavu.conf";

} // namespace

CQELOButtonDlg::CQELOButtonDlg(const QString &appDir, QWidget *parent) : QWidget(parent), m_strAppDir(appDir)
{
    // No frame, no taskbar entry, per-pixel alpha; never kept on top.
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("zavu"));
    resize(kWidth, kHeight);
    m_picture = NewPicture(kWidth, kHeight);

    m_restartTimer.setInterval(1000);
    connect(&m_restartTimer, &QTimer::timeout, this, &CQELOButtonDlg::StartWorker);
    m_nextCycle.setSingleShot(true);
    connect(&m_nextCycle, &QTimer::timeout, this, &CQELOButtonDlg::StartWorker);
    m_dateCheck.setInterval(60'000);
    connect(&m_dateCheck, &QTimer::timeout, this, &CQELOButtonDlg::CheckDate);
}

CQELOButtonDlg::~CQELOButtonDlg()
{
    StopWorkers();
}

bool CQELOButtonDlg::OnInitDialog()
{
    const QIcon icon(m_strAppDir + QStringLiteral("/res/image/zavu.png"));
    setWindowIcon(icon);
    const QScreen *screen = QGuiApplication::primaryScreen();
    setGeometry(QRect(WindowPosition(screen ? screen->geometry().width() : 1024), QSize(kWidth, kHeight)));
    m_shownDate = QDate::currentDate();
    InitializeFace(m_shownDate);
    for (CPicControlStatic *button : {m_picLogo, m_picMin, m_picClose})
        button->setCursor(Qt::PointingHandCursor);
    if (m_options.trayIcon) {
        m_tray = new QSystemTrayIcon(icon, this);
        m_tray->setToolTip(QStringLiteral("qelo日历"));
        connect(m_tray, &QSystemTrayIcon::activated, this, &CQELOButtonDlg::OnTrayActivated);
        m_tray->show();
    }
    if (m_options.startWorkers)
        StartWorker();
    ComposeLayeredWindow();
    m_dateCheck.start();
    return true;
}

void CQELOButtonDlg::OnCopyData(int code, const WeatherRecord *record)
{
    if (m_closing)
        return;
    switch (code) {
    case COPYDATA_WEATHER:
        if (record) {
            WeatherRecord report = *record;
            // The date lines never go back to an earlier day: a service's stale date loses to the one shown.
            const QDate shown = RecordDate(m_record);
            if (shown.isValid() && RecordDate(report).isValid() && RecordDate(report) < shown)
                SetDateFields(report, shown);
            ApplyWeatherReport(report);
            if (!record->weather.isEmpty())
                m_weatherUpdated = QDateTime::currentDateTime();
            m_placeUnknown = record->city.isEmpty() && record->weather.isEmpty();
        }
        break;
    case COPYDATA_AIR_QUALITY:
        if (!record)
            break;
        ApplyAirQualityReport(*record);
        m_restartTimer.stop();
        // The local time can always be read here, so the next cycle follows at once, paced by the
        // refresh interval; without it a cycle would start every second until a report stops it.
        if (QDateTime::currentDateTime().isValid())
            ScheduleNextCycle();
        else
            m_restartTimer.start();
        break;
    case COPYDATA_ACTIVATE:
        showNormal();
        raise();
        activateWindow();
        break;
    default:
        break;
    }
}

void CQELOButtonDlg::OnCommand(int id)
{
    switch (id) {
    case ID_LOGO:
        if (!m_options.calendarPageUrl.isEmpty())
            QDesktopServices::openUrl(QUrl(m_options.calendarPageUrl));
        break;
    case ID_MIN:
        hide();
        break;
    case ID_CLOSE:
        close();
        break;
    default:
        break;
    }
}

void CQELOButtonDlg::OnTrayActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context ||
        reason == QSystemTrayIcon::DoubleClick) {
        showNormal();
        raise();
    }
}

void CQELOButtonDlg::StartWorker()
{
    if (m_closing)
        return;
    m_lastCycleStart = std::chrono::steady_clock::now();
    const WorkerInputs inputs = m_options.worker;
    QThread *thread = QThread::create([this, inputs] {
        WeatherWorker(inputs, [this](int code, const WeatherRecord &record) {
            // Handed over on the window's thread while this cycle waits.
            QMetaObject::invokeMethod(
                this, [&] { OnCopyData(code, &record); }, Qt::BlockingQueuedConnection);
        });
    });
    m_workers.push_back(thread);
    connect(thread, &QThread::finished, this, [this, thread] {
        if (HttpVerbose())
            std::fprintf(stderr, "zavu: weather cycle ended\n");
        std::erase(m_workers, thread);
        thread->deleteLater();
#ifdef __GLIBC__
        // A cycle may have read a page of several MiB on its own thread; glibc keeps freed memory in
        // that thread's arena unless asked to give it back, and the widget runs for days.
        malloc_trim(0);
#endif
    });
    thread->start();
}

void CQELOButtonDlg::StopWorkers()
{
    m_closing = true;
    m_nextCycle.stop();
    m_restartTimer.stop();
    if (m_workers.empty())
        return;
    StopAllTransfers();
    // A cycle may be waiting to hand a report over: keep the window's thread serving it.
    QElapsedTimer waited;
    waited.start();
    while (!m_workers.empty() && waited.elapsed() < 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        for (QThread *thread : std::vector<QThread *>(m_workers)) {
            if (thread->wait(5)) {
                std::erase(m_workers, thread);
                delete thread;
            }
        }
    }
}

int CQELOButtonDlg::msUntilNextCycle() const
{
    return m_nextCycle.isActive() ? m_nextCycle.remainingTime() : -1;
}

void CQELOButtonDlg::ScheduleNextCycle()
{
    if (!m_options.startWorkers || m_closing)
        return;
    const auto due = m_lastCycleStart + m_options.refreshInterval;
    const auto wait =
        std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
    m_nextCycle.start(int(std::max<long long>(0, wait.count())));
}

void CQELOButtonDlg::CheckDate()
{
    const QDate today = QDate::currentDate();
    if (today == m_shownDate)
        return;
    m_shownDate = today;
    WeatherRecord record;
    SetDateFields(record, today);
    ApplyWeatherReport(record);
}

QString CQELOButtonDlg::WeatherToolTip() const
{
    if (m_placeUnknown)
        return QString::fromUtf16(kPlaceUnknownTip);
    if (m_options.weatherSource.isEmpty() || !m_weatherUpdated.isValid())
        return {};
    return QStringLiteral("%1\n更新于 %2")
        .arg(m_options.weatherSource, m_weatherUpdated.toString(QStringLiteral("HH:mm")));
}

QString CQELOButtonDlg::ToolTipAt(QPoint pos) const
{
    for (const CPicControlStatic *line : {m_picWeather, m_picWindAqi}) {
        // Without a place the lines stay empty, and their tip says how to set one.
        if (line && (line->isVisible() || m_placeUnknown) && line->geometry().contains(pos))
            return WeatherToolTip();
    }
    return {};
}

bool CQELOButtonDlg::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        // The text controls let the mouse through, so the window answers for them.
        const auto *help = static_cast<QHelpEvent *>(event);
        const QString text = ToolTipAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

void CQELOButtonDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CQELOButtonDlg::changeEvent(QEvent *event)
{
    // A minimise from the system hides the window instead; the tray icon brings it back.
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        QTimer::singleShot(0, this, &QWidget::hide);
    }
    QWidget::changeEvent(event);
}

void CQELOButtonDlg::mousePressEvent(QMouseEvent *event)
{
    // The background and the text controls (which let the mouse through) drag the window.
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CQELOButtonDlg::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void CQELOButtonDlg::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void CQELOButtonDlg::closeEvent(QCloseEvent *event)
{
    StopWorkers();
    if (m_tray)
        m_tray->hide();
    event->accept();
    emit closed();
}

void CQELOButtonDlg::InitializeFace(QDate today)
{
    LoadBackground(skinFile(QStringLiteral("bk.png")));
    SetDateFields(m_record, today);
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
