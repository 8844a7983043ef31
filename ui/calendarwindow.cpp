#include "calendarwindow.h"

#include "monthview.h"
#include "workspaces.h"

#include "calendar/datetexts.h"
#include "core/appdir.h"
#include "core/textnumber.h"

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
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include <cstdio>

namespace {

// The day a record's date fields name; invalid when they name none.
QDate RecordDate(const WeatherRecord &record)
{
    return QDate(LeadingInteger(record.year), LeadingInteger(record.month), LeadingInteger(record.day));
}

// A field of the received record is new when it is not empty and differs from the one kept.
bool IsNew(const QString &received, const QString &kept)
{
    return !received.isEmpty() && received != kept;
}

bool IsDateLine(Element element)
{
    return element == Element::YearMonth || element == Element::Day || element == Element::Lunar ||
           element == Element::Weekday;
}

// The weather lines wait, hidden, for the first weather; the wind line's text until then.
bool StartsHidden(Element element)
{
    return element == Element::Weather || element == Element::WindAirQuality;
}
constexpr auto kWindLinePlaceholder = u"&";

// Said over the weather lines when no place could be found: the weather of some other place would
// be worse than none.
constexpr auto kPlaceUnknownTip =
    u"无法确定所在的城市：请在 zavu.conf 的 [widget] 中设置 Province 和 City（如 Province = 广东，City = "
    u"深圳）\n"
    u"Could not tell which city you are in: set Province and City in [widget] of zavu.conf";

} // namespace

CalendarWindow::CalendarWindow(const QString &appDir, const QString &skinDir, QWidget *parent)
    : QWidget(parent), m_appDir(appDir), m_skinDir(skinDir.isEmpty() ? defaultSkinDir(appDir) : skinDir)
{
    // No frame, no taskbar entry, per-pixel alpha; never kept on top.
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("zavu"));
    resize(kWidth, kHeight);
    m_picture = NewPicture(kWidth, kHeight);
}

QString CalendarWindow::defaultSkinDir(const QString &appDir)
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
    const QString dir = skinDir.isEmpty() ? defaultSkinDir(appDir) : skinDir;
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
    const QScreen *primary = QGuiApplication::primaryScreen();
    const QRect available = primary ? primary->availableGeometry() : QRect(0, 0, 1024, 768);
    setGeometry(QRect(StartPosition(m_placement.position, screens, available), QSize(kWidth, kHeight)));
    setUpFace(QDate::currentDate(), std::move(face));
    recompose();
}

QPoint CalendarWindow::DefaultPosition(const QRect &available)
{
    constexpr int kMargin = 10;
    return {available.right() + 1 - kMargin - kWidth, available.top() + kMargin};
}

QPoint CalendarWindow::StartPosition(const std::optional<QPoint> &saved, const QList<QRect> &screens,
                                     const QRect &primaryAvailable)
{
    if (saved) {
        const QRect window(*saved, QSize(kWidth, kHeight));
        for (const QRect &screen : screens) {
            if (screen.contains(window))
                return *saved;
        }
    }
    return DefaultPosition(primaryAvailable);
}

void CalendarWindow::setPlacement(const Placement &placement)
{
    const bool layerChanged = placement.stayBelow != m_placement.stayBelow;
    const bool workspacesChanged = placement.allWorkspaces != m_placement.allWorkspaces;
    m_placement = placement;
    setWindowOpacity(placement.opacity / 100.0);
    if (layerChanged) {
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
    if (!StartsHidden(entry.element))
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
}

SkinElement *CalendarWindow::element(Element element) const
{
    const auto found = m_elements.find(element);
    return found == m_elements.end() ? nullptr : found->second;
}

void CalendarWindow::applyWeather(const WeatherRecord &record)
{
    WeatherRecord report = record;
    // The date lines never go back to an earlier day: a service's stale date loses to the one shown.
    const QDate shown = RecordDate(m_record);
    if (shown.isValid() && RecordDate(report).isValid() && RecordDate(report) < shown)
        SetDateFields(report, DateTextsFor(shown));
    showRecord(report);
    if (!record.weather.isEmpty())
        m_weatherUpdated = QDateTime::currentDateTime();
    m_placeUnknown = record.city.isEmpty() && record.weather.isEmpty();
}

void CalendarWindow::applyAirQuality(const WeatherRecord &r)
{
    WeatherRecord &s = m_record;
    SkinElement *line = element(Element::WindAirQuality);
    if (IsNew(r.airQuality, s.airQuality) && line) {
        s.airQuality = r.airQuality;
        const WindLine wind =
            MakeWindLine(m_layout.element(Element::WindAirQuality).text, r.wind, r.airQuality);
        line->setHighlightRange(wind.highlightStart, wind.highlightEnd);
        line->setText(wind.text);
        s.wind = r.wind;
        line->show();
    }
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
    if (m_monthView)
        m_monthView->hide();
    hide();
}

MonthView &CalendarWindow::monthView()
{
    if (m_monthView)
        return *m_monthView;
    m_monthView = new MonthView(m_almanac, m_options.weekStart, this);
    MonthView::Palette palette;
    // The skin's colours: its title band and its paper, sampled from the background.
    if (!m_background.isNull()) {
        const qreal ratio = m_background.devicePixelRatio();
        palette.header = m_background.pixelColor(int(m_background.width() / 2), int(12 * ratio));
        palette.paper =
            m_background.pixelColor(int(m_background.width() / 2), int(m_background.height() * 3 / 5));
        palette.header.setAlpha(255);
        palette.paper.setAlpha(255);
    }
    palette.text = m_layout.element(Element::Weekday).colour;
    if (const QColor accent = m_layout.element(Element::Lunar).accent; accent.isValid())
        palette.accent = accent;
    m_monthView->setPalette(palette);
    m_monthView->setWeekNumbers(m_options.weekNumbers);
    if (shownDate().isValid())
        m_monthView->setToday(shownDate());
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
    view.openBeside(frameGeometry());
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

void CalendarWindow::showRecord(const WeatherRecord &r)
{
    WeatherRecord &s = m_record;
    const auto setLine = [&](Element which, const WeatherRecord &values) {
        if (SkinElement *line = element(which)) {
            line->setText(ElementText(m_layout.element(which), values));
            line->show();
        }
    };
    if (!r.year.isEmpty() && !r.month.isEmpty() && (IsNew(r.year, s.year) || IsNew(r.month, s.month))) {
        setLine(Element::YearMonth, r);
        s.year = r.year;
        s.month = r.month;
    }
    if (IsNew(r.day, s.day)) {
        setLine(Element::Day, r);
        s.day = r.day;
    }
    if (!r.lunarMonth.isEmpty() && !r.lunarDay.isEmpty() &&
        (IsNew(r.lunarMonth, s.lunarMonth) || IsNew(r.lunarDay, s.lunarDay))) {
        if (SkinElement *line = element(Element::Lunar))
            line->setText(ElementText(m_layout.element(Element::Lunar), r)); // shown from the start
        s.lunarMonth = r.lunarMonth;
        s.lunarDay = r.lunarDay;
    }
    if (!r.weekdayCn.isEmpty() && !r.weekdayEn.isEmpty() &&
        (IsNew(r.weekdayCn, s.weekdayCn) || IsNew(r.weekdayEn, s.weekdayEn))) {
        setLine(Element::Weekday, r);
        s.weekdayCn = r.weekdayCn;
        s.weekdayEn = r.weekdayEn;
    }
    if (IsNew(r.weather, s.weather) || IsNew(r.temperature, s.temperature)) {
        setLine(Element::Weather, r);
        s.weather = r.weather;
        s.temperature = r.temperature;
    }
    if (IsNew(r.wind, s.wind)) {
        if (SkinElement *line = element(Element::WindAirQuality)) {
            const WindLine wind =
                MakeWindLine(m_layout.element(Element::WindAirQuality).text, r.wind, s.airQuality);
            line->setHighlightRange(wind.highlightStart, wind.highlightEnd);
            line->setText(wind.text);
            line->show();
        }
        s.wind = r.wind;
    }
    if (!r.comingDays.empty() && r.comingDays != s.comingDays) {
        s.comingDays = r.comingDays;
        showComingDays();
    }
    if (IsNew(r.iconCode, s.iconCode)) {
        const QString icon = weatherIconFile(r.iconCode);
        if (!icon.isEmpty()) {
            showWeatherIcon(icon);
            s.iconCode = r.iconCode;
        }
    }
    showAlmanac();
    if (m_monthView && shownDate().isValid())
        m_monthView->setToday(shownDate());
    recompose();
}

QDate CalendarWindow::shownDate() const
{
    return RecordDate(m_record);
}

void CalendarWindow::showAlmanac()
{
    const auto day = m_almanac.day(shownDate());
    if (SkinElement *lunar = element(Element::Lunar))
        lunar->setAccent(day ? Almanac::Highlight(*day) : QString(), m_layout.element(Element::Lunar).accent);
    if (SkinElement *figure = element(Element::Day)) {
        const HolidayMark mark = day ? day->holiday.mark : HolidayMark::None;
        if (mark == HolidayMark::Rest)
            figure->setBadge(QStringLiteral("休"), kRestBadgeColour);
        else if (mark == HolidayMark::Work)
            figure->setBadge(QStringLiteral("班"), kWorkBadgeColour);
        else
            figure->setBadge({}, {});
    }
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
    static const QRegularExpression kValid(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
    if (!kValid.match(iconCode).hasMatch())
        return {};
    for (const QString &suffix : {QStringLiteral(".png"), QStringLiteral(".gif")}) {
        for (const QString &dir : WeatherIconDirs(m_appDir)) {
            QString file = dir + QStringLiteral("/d") + iconCode + suffix;
            if (QFileInfo::exists(file))
                return file;
        }
    }
    return {};
}

QString CalendarWindow::weatherToolTip() const
{
    if (m_placeUnknown)
        return QString::fromUtf16(kPlaceUnknownTip);
    if (m_options.weatherSource.isEmpty() || !m_weatherUpdated.isValid())
        return {};
    return QStringLiteral("%1\n更新于 %2")
        .arg(m_options.weatherSource, m_weatherUpdated.toString(QStringLiteral("HH:mm")));
}

QString CalendarWindow::dateToolTip() const
{
    return m_almanac.summary(shownDate());
}

QString CalendarWindow::toolTipAt(QPoint pos) const
{
    for (const Element which : {Element::Weather, Element::WindAirQuality}) {
        const SkinElement *line = element(which);
        // Without a place the lines stay empty, and their tip says how to set one.
        if (line && (line->isVisible() || m_placeUnknown) && line->geometry().contains(pos))
            return weatherToolTip();
    }
    return isOverDateLines(pos) ? dateToolTip() : QString();
}

bool CalendarWindow::isOverDateLines(QPoint pos) const
{
    for (const auto &[which, line] : m_elements) {
        if (IsDateLine(which) && !line->isHidden() && line->geometry().contains(pos))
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
            element->draw(&picture, Rect::fromQRect(element->geometry()));
    }
    m_picture = std::move(picture);
    update();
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

void CalendarWindow::changeEvent(QEvent *event)
{
    // A minimise from the system hides the window instead; the tray icon brings it back.
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        QTimer::singleShot(0, this, &QWidget::hide);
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
        m_dragOffset = m_pressPos - frameGeometry().topLeft();
        // The press that closed the month view (it reaches the window after the view) is not a click.
        constexpr qint64 kSamePressMs = 300;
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
        move(event->globalPosition().toPoint() - m_dragOffset);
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
    if (event->button() == Qt::LeftButton && m_dragging && moved)
        emit dragged(pos());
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
