#include "calendarwindow.h"

#include "eventmarks.h"
#include "faceelements.h"
#include "faceupdate.h"
#include "monthview.h"
#include "placement.h"
#include "workspaces.h"

#include "calendar/datetexts.h"
#include "core/appdir.h"
#include "core/textnumber.h"
#include "core/weathericon.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace {

// The day a record's date fields name; invalid when they name none.
QDate RecordDate(const WeatherRecord &record)
{
    return QDate(LeadingInteger(record.year), LeadingInteger(record.month), LeadingInteger(record.day));
}

// The wind line's text until the first weather.
constexpr auto kWindLinePlaceholder = u"&";

// A press that closed the month view reaches the window (or the tray icon's click) this soon after.
constexpr qint64 kSamePressMs = 300;

// What the weather lines say of a cycle without weather: a few words for the line, a longer tip in
// Chinese and English (%1 and %2: the detail, where the cycle gave one).
struct ProblemWords
{
    WeatherProblem problem;
    const char16_t *line;
    const char16_t *tip;
};
constexpr ProblemWords kProblemWords[] = {
    {WeatherProblem::Offline, u"无法连接网络",
     u"无法连接网络：天气来源连不上%1，zavu 会按时再试\n"
     u"No network: the weather source cannot be reached%2; zavu will try again"},
    {WeatherProblem::Proxy, u"代理服务器无法连接",
     u"代理服务器无法连接%1：请检查 http_proxy 等代理设置，zavu 会按时再试\n"
     u"The proxy gives no answer%2: check http_proxy and the other proxy variables; zavu will try again"},
    {WeatherProblem::Refused, u"天气来源拒绝了请求",
     u"天气来源拒绝了请求%1，zavu 会按时再试\nA weather source refused the request%2; zavu will try again"},
    {WeatherProblem::Abroad, u"城市不在列表中",
     u"按 IP 地址找到的位置不在 zavu 认识的城市中%1：请在菜单的“设置…”中指定城市\n"
     u"The place found by your IP address is outside the places zavu knows%2: choose the city in the "
     u"menu's 设置… (Settings)"},
    {WeatherProblem::NotToday, u"没有今天的天气",
     u"天气来源给出的不是今天的天气%1：本机的时钟可能不对\n"
     u"The weather source answered for another day%2: this machine's clock may be wrong"},
    // The weather of some other place would be worse than none.
    {WeatherProblem::NoPlace, u"无法确定所在城市",
     u"无法确定所在的城市%1：请在菜单的“设置…”中指定城市\n"
     u"Could not tell which city you are in%2: choose it in the menu's 设置… (Settings)"},
    {WeatherProblem::NoWeather, u"暂时没有天气",
     u"天气服务没有给出今天的天气%1，zavu 会按时再试\n"
     u"The weather service gave no weather for today%2; zavu will try again"},
    {WeatherProblem::Unfinished, u"天气更新未完成",
     u"天气更新未完成%1，zavu 会按时再试\nThe weather update did not finish%2; zavu will try again"},
};

} // namespace

CalendarWindow::CalendarWindow(const QString &appDir, const QString &skinDir, QWidget *parent)
    : QWidget(parent), m_appDir(appDir), m_skinDir(skinDir.isEmpty() ? DefaultSkinDir(appDir) : skinDir)
{
    // No frame, no taskbar entry, per-pixel alpha; never kept on top.
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    // A desktop widget is rarely the active window: its tips show on hover all the same.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowTitle(QStringLiteral("zavu"));
    resize(kWidth, kHeight);
    m_picture = NewPicture(kWidth, kHeight);
}

QString CalendarWindow::DefaultSkinDir(const QString &appDir)
{
    return appDir + QStringLiteral("/res/image/face/默认");
}

QString CalendarWindow::skinFile(const QString &name) const
{
    return m_skinDir + u'/' + name;
}

CalendarWindow::FaceFiles CalendarWindow::ReadFaceFiles(const QString &appDir, const QString &skinDir,
                                                        AlmanacOptions almanac)
{
    const QString dir = skinDir.isEmpty() ? DefaultSkinDir(appDir) : skinDir;
    FaceFiles face;
    face.layout = ReadSkinLayout(dir + QStringLiteral("/skin.ini"), &face.problems);
    AlmanacLoad load = LoadAlmanac(appDir, almanac);
    face.almanac = std::move(load.almanac);
    face.problems << load.problems;
    LoadScaledImage(dir + u'/' + face.layout.background, kWidth, kHeight, 1);
    return face;
}

void CalendarWindow::setUp()
{
    setUp(ReadFaceFiles(m_appDir, m_skinDir, {m_options.southernCustoms}));
}

void CalendarWindow::setUp(FaceFiles face)
{
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->geometry();
    const QSize windowSize(kWidth, kHeight);
    setGeometry(
        QRect(StartPosition(m_placement.position, screens, PrimaryAvailableArea(), windowSize), windowSize));
    setUpFace(QDate::currentDate(), std::move(face));
    recompose();
}

QRect CalendarWindow::titleBand() const
{
    int bottom = 0;
    for (const Element which : {Element::YearMonth, Element::Minimise, Element::Close})
        bottom = std::max(bottom, ElementRect(m_layout.element(which), size()).toQRect().bottom() + 1);
    return {0, 0, width(), std::clamp(bottom, 1, height())};
}

QPoint CalendarWindow::placeOnDesktop()
{
    return PlaceOnDesktop(*this);
}

QPoint CalendarWindow::moveToDefaultPosition()
{
    const QPoint place = DefaultPosition(PrimaryAvailableArea(), QSize(kWidth, kHeight));
    placeOnDesktop();
    PlaceAt(*this, place);
    if (m_monthView)
        m_monthView->hide();
    return place;
}

void CalendarWindow::setTrayAvailable(bool available)
{
    m_trayAvailable = available;
    if (SkinElement *minimise = element(Element::Minimise); minimise && minimise->isHidden() == available) {
        minimise->setVisible(available);
        recompose();
    }
    if (!available && m_hiddenToTray)
        showFromTray();
}

void CalendarWindow::setPlacement(const Placement &placement)
{
    const bool layerChanged = placement.stayBelow != m_placement.stayBelow;
    const bool workspacesChanged = placement.allWorkspaces != m_placement.allWorkspaces;
    m_placement = placement;
    setWindowOpacity(placement.opacity / 100.0);
    if (layerChanged && HasX11Desktop()) {
        // The window manager is asked, and told again at each show: a change of Qt's flag would make
        // the native window anew, which the window manager would place and put on a workspace anew.
        if (testAttribute(Qt::WA_WState_Created))
            SetBelowOthers(this, placement.stayBelow);
    } else if (layerChanged) {
        const bool shown = isVisible();
        setWindowFlag(Qt::WindowStaysOnBottomHint, placement.stayBelow); // hides the window
        if (shown)
            show();
    }
    if (workspacesChanged) // the window's native side is made only when needed
        SetOnAllWorkspaces(this, placement.allWorkspaces);
}

void CalendarWindow::setWeekStart(Qt::DayOfWeek weekStart)
{
    m_options.weekStart = weekStart;
    if (m_monthView)
        m_monthView->setWeekStart(weekStart);
}

void CalendarWindow::setWeekNumbers(bool on)
{
    m_options.weekNumbers = on;
    if (m_monthView)
        m_monthView->setWeekNumbers(on);
}

void CalendarWindow::setEvents(const QList<Event> &events)
{
    m_events = events;
    if (m_monthView)
        m_monthView->setEvents(events);
    showEventMarks(true);
    if (element(Element::Day)) // its mark; before the face is set up there is nothing to compose
        recompose();
}

void CalendarWindow::setUpFace(QDate today)
{
    setUpFace(today, ReadFaceFiles(m_appDir, m_skinDir, {m_options.southernCustoms}));
}

void CalendarWindow::setUpFace(QDate today, FaceFiles face)
{
    m_layout = std::move(face.layout);
    m_almanac = std::move(face.almanac);
    for (const QString &problem : std::as_const(face.problems))
        std::fprintf(stderr, "zavu: %s\n", qUtf8Printable(problem));
    loadBackground(skinFile(m_layout.background));
    SetDateFields(m_record, DateTextsFor(today));
    createElements();
}

bool CalendarWindow::loadBackground(const QString &path)
{
    if (!QFileInfo::exists(path))
        return false;
    m_background = LoadScaledImage(path, width(), height(), devicePixelRatioF());
    return true;
}

SkinElement *CalendarWindow::createElement(const ElementLayout &entry)
{
    auto *element = new SkinElement(ObjectName(entry.element), entry.kind, ElementRect(entry, size()), this);
    m_elements[entry.element] = element;
    connect(element, &SkinElement::recomposeRequested, this, &CalendarWindow::recompose);
    if (entry.kind == ElementKind::Button)
        element->setCursor(Qt::PointingHandCursor);
    element->setTextFont(MakeSkinFont(entry.fontPixels, entry.fontWeight, entry.fontFamily));
    element->setTextColour(entry.colour);
    element->setAlignment(entry.alignment);
    element->setShadow(entry.shadow);
    const bool hasText = !entry.text.isEmpty() && entry.kind == ElementKind::Text;
    QString text;
    if (entry.element == Element::WindAirQuality)
        text = QString::fromUtf16(kWindLinePlaceholder);
    else if (hasText)
        text = ElementText(entry, m_record);
    element->setUp(skinFile(m_layout.background), text);
    if (!entry.image.isEmpty())
        element->setOverlayImage(skinFile(entry.image));
    if (!entry.hoverImage.isEmpty())
        element->setFaceImage(Face::Hover, skinFile(entry.hoverImage));
    if (!FaceElementOf(entry.element).startsHidden && (entry.element != Element::Minimise || m_trayAvailable))
        element->show();
    return element;
}

void CalendarWindow::createElements()
{
    for (const ElementLayout &entry : m_layout.elements) {
        if (entry.element != Element::WeatherIcon && !element(entry.element))
            createElement(entry);
    }
    if (SkinElement *logo = element(Element::Logo))
        connect(logo, &SkinElement::clicked, this, &CalendarWindow::openCalendarPage, Qt::UniqueConnection);
    if (SkinElement *minimise = element(Element::Minimise))
        connect(minimise, &SkinElement::clicked, this, &CalendarWindow::hideToTray, Qt::UniqueConnection);
    if (SkinElement *closeButton = element(Element::Close))
        connect(closeButton, &SkinElement::clicked, this, &QWidget::close, Qt::UniqueConnection);
    showAlmanac();
    showEventMarks(true);
}

SkinElement *CalendarWindow::element(Element element) const
{
    const auto found = m_elements.find(element);
    return found == m_elements.end() ? nullptr : found->second;
}

void CalendarWindow::applyWeather(const WeatherRecord &record)
{
    const WeatherRecord report = ReportForFace(record);
    if (!record.city.isEmpty()) {
        m_record.province = record.province;
        m_record.city = record.city;
    }
    if (!record.weather.isEmpty()) {
        m_weatherUpdated = QDateTime::currentDateTime();
        m_weatherStatus = {}; // fresh weather says all
    }
    showRecord(report);
}

void CalendarWindow::showUpdating()
{
    setWeatherStatus(
        {QStringLiteral("更新中…"), QStringLiteral("正在更新天气…\nUpdating the weather…"), true});
}

void CalendarWindow::showProblem(WeatherProblem problem, const QString &detail)
{
    const QString because = detail.isEmpty() ? QString() : QStringLiteral("（%1）").arg(detail);
    const QString becauseEn = detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(detail);
    for (const ProblemWords &words : kProblemWords) {
        if (words.problem == problem)
            setWeatherStatus(
                {QString::fromUtf16(words.line), QString::fromUtf16(words.tip).arg(because, becauseEn)});
    }
}

void CalendarWindow::setWeatherStatus(WeatherStatus status)
{
    m_weatherStatus = std::move(status);
    showWeatherLine();
    recompose();
}

void CalendarWindow::clearWeather()
{
    WeatherRecord &s = m_record;
    s.weather.clear();
    s.temperature.clear();
    s.wind.clear();
    s.airQuality.clear();
    s.airQualityDetail = {};
    s.iconCode.clear();
    s.comingDays.clear();
    m_weatherUpdated = {};
    s.province.clear();
    s.city.clear();
    for (const Element which : {Element::WindAirQuality, Element::WeatherIcon}) {
        if (SkinElement *line = element(which))
            line->hide();
    }
    if (SkinElement *line = element(Element::WindAirQuality)) {
        line->setHighlightRange(0, 0);
        line->setText(QString::fromUtf16(kWindLinePlaceholder));
    }
    showComingDays();
    showWeatherLine();
    recompose();
}

void CalendarWindow::showWeatherLine()
{
    SkinElement *line = element(Element::Weather);
    if (!line)
        return;
    const bool hasWeather = !m_record.weather.isEmpty() || !m_record.temperature.isEmpty();
    if (!m_weatherStatus.line.isEmpty() && (m_weatherStatus.overWeather || !hasWeather)) {
        line->setText(m_weatherStatus.line);
        line->show();
    } else if (hasWeather) {
        line->setText(WeatherLineText(m_layout.element(Element::Weather).text, m_record,
                                      m_weatherUpdated.date(), shownDate()));
        line->show();
    } else {
        line->hide();
    }
}

void CalendarWindow::applyAirQuality(const WeatherRecord &record)
{
    applyUpdate(MergeAirQuality(m_record, record, m_layout, element(Element::WindAirQuality) != nullptr));
    recompose();
}

void CalendarWindow::activate()
{
    showNormal();
    raise();
    activateWindow();
}

void CalendarWindow::showFromTray()
{
    showNormal();
    raise();
}

void CalendarWindow::showDate(QDate today)
{
    WeatherRecord record;
    SetDateFields(record, DateTextsFor(today));
    showRecord(record);
}

void CalendarWindow::openCalendarPage()
{
    if (!m_options.calendarPageUrl.isEmpty())
        QDesktopServices::openUrl(QUrl(m_options.calendarPageUrl));
}

void CalendarWindow::hideToTray()
{
    if (!m_trayAvailable) // nothing would bring it back
        return;
    if (m_monthView)
        m_monthView->hide();
    placeOnDesktop(); // shown again where it is now
    hide();
    m_hiddenToTray = true;
}

MonthView &CalendarWindow::monthView()
{
    if (m_monthView)
        return *m_monthView;
    m_monthView = new MonthView(m_almanac, m_options.weekStart, this);
    m_monthView->setPalette(MonthPalette(m_background, m_layout));
    m_monthView->setWeekNumbers(m_options.weekNumbers);
    if (shownDate().isValid())
        m_monthView->setToday(shownDate());
    m_monthView->setEvents(m_events);
    connect(m_monthView, &MonthView::eventRequested, this, &CalendarWindow::eventRequested);
    connect(m_monthView, &MonthView::closedByPressAt, this, [this](QPoint globalPos) {
        m_viewClosingPress = globalPos;
        m_viewClosedByPress.start();
    });
    showComingDays();
    return *m_monthView;
}

bool CalendarWindow::isMonthViewOpen() const
{
    return m_monthView && m_monthView->isVisible();
}

void CalendarWindow::toggleMonthView()
{
    if (isMonthViewOpen()) {
        m_monthView->hide();
        return;
    }
    MonthView &view = monthView();
    view.selectToday();
    view.openBeside(QRect(placeOnDesktop(), size()));
}

void CalendarWindow::toggleMonthViewFromTray()
{
    const bool closedByThisClick =
        m_viewClosedByPress.isValid() && m_viewClosedByPress.elapsed() < kSamePressMs;
    if (!isVisible()) {
        showFromTray();
        toggleMonthView();
    } else if (!closedByThisClick) {
        toggleMonthView();
    }
}

void CalendarWindow::showComingDays()
{
    if (!m_monthView)
        return;
    std::vector<MonthView::ComingDay> days;
    for (const DayForecast &forecast : m_record.comingDays) {
        const QString icon = weatherIconFile(forecast.iconCode);
        days.push_back({forecast, icon.isEmpty() ? QImage() : LoadImageFile(icon)});
    }
    m_monthView->setComingDays(days);
}

void CalendarWindow::showRecord(const WeatherRecord &record)
{
    FaceUpdate update = MergeRecord(m_record, record, m_layout,
                                    [this](const QString &iconCode) { return weatherIconFile(iconCode); });
    const bool comingDaysChanged = update.comingDaysChanged;
    const QString icon = update.iconFile;
    applyUpdate(std::move(update));
    showWeatherLine();
    if (comingDaysChanged)
        showComingDays();
    if (!icon.isEmpty())
        showWeatherIcon(icon);
    showAlmanac();
    showEventMarks(false);
    if (m_monthView && shownDate().isValid())
        m_monthView->setToday(shownDate());
    recompose();
}

void CalendarWindow::applyUpdate(FaceUpdate update)
{
    m_record = std::move(update.shown);
    for (const LineUpdate &change : update.lines) {
        SkinElement *line = element(change.element);
        if (!line)
            continue;
        if (change.highlight)
            line->setHighlightRange(change.highlight->first, change.highlight->second);
        line->setText(change.text);
        if (change.show)
            line->show();
    }
}

QDate CalendarWindow::shownDate() const
{
    return RecordDate(m_record);
}

void CalendarWindow::showAlmanac()
{
    const AlmanacMarks marks = MarksOf(m_almanac, shownDate());
    if (SkinElement *lunar = element(Element::Lunar))
        lunar->setAccent(marks.accent, m_layout.element(Element::Lunar).accent);
    if (SkinElement *figure = element(Element::Day))
        figure->setBadge(marks.badge, marks.badgeColour);
}

void CalendarWindow::showEventMarks(bool always)
{
    const QDate day = shownDate();
    if (!always && day == m_eventsDay)
        return;
    m_eventsDay = day;
    const QList<Occurrence> occurrences = ExpandEvents(m_events, day, day.addDays(1));
    m_eventTips = EventTipLines(m_events, occurrences, day);
    const bool today = !occurrences.isEmpty() && occurrences.front().date == day;
    if (SkinElement *figure = element(Element::Day))
        figure->setMark(today ? MonthPalette(m_background, m_layout).accent : QColor());
}

void CalendarWindow::showWeatherIcon(const QString &file)
{
    SkinElement *icon = element(Element::WeatherIcon);
    if (!icon) {
        const ElementLayout &entry = m_layout.element(Element::WeatherIcon);
        icon =
            new SkinElement(ObjectName(Element::WeatherIcon), entry.kind, ElementRect(entry, size()), this);
        m_elements[Element::WeatherIcon] = icon;
        icon->setOverlayImage(file);
        icon->setUp(skinFile(m_layout.background), QString());
    } else {
        icon->setOverlayImage(file);
    }
    icon->show();
}

QString CalendarWindow::weatherIconFile(const QString &iconCode) const
{
    return FindWeatherIcon(WeatherIconDirs(m_appDir), iconCode);
}

QString CalendarWindow::weatherToolTip() const
{
    QStringList lines;
    if (!m_weatherStatus.tip.isEmpty())
        lines << m_weatherStatus.tip;
    // Where the weather is for, and how that place was found.
    if (!m_record.city.isEmpty())
        lines << (m_options.placeSetByHand
                      ? QStringLiteral("%1 %2，在设置中指定").arg(m_record.province, m_record.city)
                      : QStringLiteral("%1 %2，按 IP 地址确定").arg(m_record.province, m_record.city))
                     .trimmed();
    // The air quality exactly: the one-character word of the line, its index, its category and the
    // main pollutants.
    if (!m_record.airQuality.isEmpty()) {
        const AirQualityDetail &detail = m_record.airQualityDetail;
        QString air = QStringLiteral("空气质量：%1").arg(m_record.airQuality);
        if (!detail.index.isEmpty())
            air += detail.mainPollutants.isEmpty()
                       ? QStringLiteral("（%1 %2）").arg(detail.index, detail.category)
                       : QStringLiteral("（%1 %2，首要污染物 %3）")
                             .arg(detail.index, detail.category, detail.mainPollutants);
        lines << air;
    }
    if (!m_options.weatherSource.isEmpty() && m_weatherUpdated.isValid()) {
        // The day too when it is not the day shown: that weather is not today's.
        const QString format =
            m_weatherUpdated.date() == shownDate() ? QStringLiteral("HH:mm") : QStringLiteral("M月d日 HH:mm");
        lines << m_options.weatherSource
              << QStringLiteral("更新于 %1").arg(m_weatherUpdated.toString(format));
    }
    return lines.join(u'\n');
}

QString CalendarWindow::dateToolTip() const
{
    QStringList lines = {m_almanac.summary(shownDate())};
    lines << m_eventTips;
    lines.removeAll(QString());
    return lines.join(u'\n');
}

QString CalendarWindow::toolTipAt(QPoint pos) const
{
    for (const Element which : {Element::Weather, Element::WindAirQuality}) {
        const SkinElement *line = element(which);
        // Without weather the lines may be empty, and their tip says why.
        if (line && (line->isVisible() || !m_weatherStatus.tip.isEmpty()) && line->geometry().contains(pos))
            return weatherToolTip();
    }
    return isOverDateLines(pos) ? dateToolTip() : QString();
}

bool CalendarWindow::isOverDateLines(QPoint pos) const
{
    for (const auto &[which, line] : m_elements) {
        if (FaceElementOf(which).dateLine && !line->isHidden() && line->geometry().contains(pos))
            return true;
    }
    return false;
}

void CalendarWindow::recompose()
{
    // At the screen's device pixel ratio: on a HiDPI screen text and images get all its pixels.
    QImage picture = NewPicture(kWidth, kHeight, devicePixelRatioF());
    if (!m_background.isNull()) {
        QPainter painter(&picture);
        painter.drawImage(QRect(0, 0, kWidth, kHeight), m_background);
    }
    for (QObject *child : children()) {
        auto *element = qobject_cast<SkinElement *>(child);
        if (element && !element->isHidden())
            element->draw(&picture, Rect::FromQRect(element->geometry()));
    }
    m_picture = std::move(picture);
    update();
    emit composed();
}

QString CalendarWindow::summary() const
{
    const WeatherRecord &r = m_record;
    QStringList lines;
    if (shownDate().isValid())
        lines
            << QStringLiteral("%1年%2月%3日 星期%4 %5").arg(r.year, r.month, r.day, r.weekdayCn, r.weekdayEn);
    if (const SkinElement *lunar = element(Element::Lunar); lunar && !lunar->text().isEmpty())
        lines << (lunar->text().simplified() + u' ' + lunar->accent()).trimmed();
    for (const Element which : {Element::Weather, Element::WindAirQuality}) {
        const SkinElement *line = element(which);
        if (line && !line->isHidden() && !line->text().isEmpty())
            lines << line->text().simplified();
    }
    return lines.join(u'\n');
}

void CalendarWindow::setIcon()
{
    setWindowIcon(QIcon(m_appDir + QStringLiteral("/res/image/zavu.png")));
}

void CalendarWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, m_picture);
    if (m_placeCheckDue) {
        // The window manager has placed the window by its first paint after a show.
        m_placeCheckDue = false;
        QTimer::singleShot(0, this, &CalendarWindow::placeOnDesktop);
    }
    if (!m_painted) {
        m_painted = true;
        // After this paint has reached the screen: what waits for it must not delay it.
        QTimer::singleShot(0, this, &CalendarWindow::firstPainted);
    }
}

bool CalendarWindow::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        // The text elements let the mouse through, so the window answers for them.
        const auto *help = static_cast<QHelpEvent *>(event);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

void CalendarWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CalendarWindow::showEvent(QShowEvent *event)
{
    m_hiddenToTray = false;
    m_placeCheckDue = true;
    // A window manager forgets a hidden window's workspaces and layer; it reads them again as the
    // window maps, which follows this event.
    if (m_placement.allWorkspaces)
        SetOnAllWorkspaces(this, true);
    if (m_placement.stayBelow)
        SetBelowOthers(this, true);
    QWidget::showEvent(event);
}

void CalendarWindow::changeEvent(QEvent *event)
{
    // A minimise from the system hides the window to the tray instead (the tray icon brings it back),
    // or without a tray leaves it shown: the window has no taskbar entry to come back from.
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        QTimer::singleShot(0, this, &CalendarWindow::hideToTray);
    }
    QWidget::changeEvent(event);
}

void CalendarWindow::mousePressEvent(QMouseEvent *event)
{
    // The background and the text elements (which let the mouse through) drag the window, unless
    // it is locked in place.
    if (event->button() == Qt::LeftButton) {
        m_dragging = !m_placement.locked;
        m_pressPos = event->globalPosition().toPoint();
        if (m_dragging) { // the pointer's moves count from where the window really is
            m_dragStart = placeOnDesktop();
            m_dragTarget = m_dragStart;
        }
        // The press that closed the month view (it reaches the window after the view) is not a click.
        const bool closedTheView = m_viewClosedByPress.isValid() &&
                                   m_viewClosedByPress.elapsed() < kSamePressMs &&
                                   m_viewClosingPress == m_pressPos;
        m_pressOnDate = !closedTheView && isOverDateLines(event->position().toPoint());
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CalendarWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        QList<QRect> available;
        for (const QScreen *screen : QGuiApplication::screens())
            available << screen->availableGeometry();
        const QPoint wanted = m_dragStart + event->globalPosition().toPoint() - m_pressPos;
        m_dragTarget = ClampToScreens(wanted, titleBand(), available);
        PlaceAt(*this, m_dragTarget);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void CalendarWindow::mouseReleaseEvent(QMouseEvent *event)
{
    // A click on the date lines (a press and release that did not drag) opens the month view.
    const bool moved = (event->globalPosition().toPoint() - m_pressPos).manhattanLength() >=
                       QApplication::startDragDistance();
    const bool click = event->button() == Qt::LeftButton && m_pressed && m_pressOnDate && !moved;
    // Where the drag put it, which Qt's idea may not have caught up with yet.
    if (event->button() == Qt::LeftButton && m_dragging && m_dragTarget != m_dragStart)
        emit dragged(m_dragTarget);
    m_dragging = false;
    m_pressed = false;
    m_pressOnDate = false;
    if (click)
        toggleMonthView();
    QWidget::mouseReleaseEvent(event);
}

void CalendarWindow::contextMenuEvent(QContextMenuEvent *event)
{
    emit menuRequested(event->globalPos());
    event->accept();
}

void CalendarWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    emit closed();
}
