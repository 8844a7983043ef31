/*
 * Loads a Settings snapshot into three tabs of controls and turns what the controls show back into
 * keys to write. shown() reads the controls; its result is compared with m_applied to find what to
 * save, and with m_current to work out the settings that applied() reports. A click, an arrow key
 * or Enter on a city ends in chooseCity(), which stores the place shown() reads. The city list and
 * m_listed are refilled together, so a row number is an index into both. OK runs the same apply()
 * as the Apply button and closes once it succeeds.
 */
#include "settingsdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int kLeastMinutes = 10;
constexpr int kMostMinutes = 180;
constexpr qsizetype kMostListed = 200;

// For search results, which may come from several provinces: the one in brackets tells places of
// the same name apart, as in 深圳（广东）. A province's own list shows bare city names.
QString CityLabel(const PlaceEntry &place)
{
    return QStringLiteral("%1（%2）").arg(place.city, place.province);
}

} // namespace

// The order matters: the controls are built, filled from current, read back as the baseline for
// changes(), and connected last. Connected earlier, the filling itself would run the handlers as
// if the user had acted. The directory is in m_places from here on, as the places parameter has
// been moved from.
SettingsDialog::SettingsDialog(const Settings &current, const QString &settingsFile, QList<PlaceEntry> places,
                               Autostart autostart, QWidget *parent)
    : QDialog(parent), m_current(current), m_file(settingsFile), m_places(std::move(places)),
      m_autostart(std::move(autostart))
{
    setWindowTitle(QStringLiteral("zavu 设置"));
    // Three tabs, as desktop settings dialogs group their pages: the tallest page, not the sum of all,
    // decides the height, and the buttons below the tabs stay on a 1024x600 or 800x600 screen.
    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("tabs"));
    layout->addWidget(m_tabs, 1);

    // 位置
    auto *placePage = new QWidget;
    auto *placeLayout = new QVBoxLayout(placePage);
    m_autoPlace = new QRadioButton(QStringLiteral("自动（按 IP 地址确定城市）"));
    m_autoPlace->setObjectName(QStringLiteral("autoPlace"));
    m_chosenPlace = new QRadioButton(QStringLiteral("指定城市："));
    m_chosenPlace->setObjectName(QStringLiteral("chosenPlace"));
    m_placeLabel = new QLabel;
    auto *chosenRow = new QHBoxLayout;
    chosenRow->addWidget(m_chosenPlace);
    chosenRow->addWidget(m_placeLabel, 1);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setPlaceholderText(QStringLiteral("搜索城市：深圳、shenzhen 或 sz"));
    m_search->setClearButtonEnabled(true);
    // Key presses reach eventFilter() before the line edit, which lets Enter pick a city instead
    // of pressing the dialog's default button.
    m_search->installEventFilter(this);
    m_province = new QComboBox;
    m_province->setObjectName(QStringLiteral("province"));
    m_province->addItems(Provinces(m_places));
    m_cities = new QListWidget;
    m_cities->setObjectName(QStringLiteral("cities"));
    m_cities->setSelectionMode(QAbstractItemView::SingleSelection);
    m_cities->setMinimumHeight(80);
    m_cities->installEventFilter(this);
    placeLayout->addWidget(m_autoPlace);
    placeLayout->addLayout(chosenRow);
    placeLayout->addWidget(m_search);
    placeLayout->addWidget(m_province);
    placeLayout->addWidget(m_cities, 1);
    m_tabs->addTab(placePage, QStringLiteral("位置"));

    // 天气
    auto *weatherPage = new QWidget;
    auto *weatherLayout = new QFormLayout(weatherPage);
    m_interval = new QSpinBox;
    m_interval->setObjectName(QStringLiteral("interval"));
    m_interval->setRange(kLeastMinutes, kMostMinutes);
    m_interval->setSuffix(QStringLiteral(" 分钟"));
    weatherLayout->addRow(QStringLiteral("更新间隔："), m_interval);
    auto *advanced = new QGroupBox(QStringLiteral("高级：天气服务"));
    advanced->setFlat(true);
    auto *advancedLayout = new QFormLayout(advanced);
    m_builtIn = new QCheckBox(QStringLiteral("使用内置网关（Open-Meteo 与 ip-api.com）"));
    m_builtIn->setObjectName(QStringLiteral("builtInGateway"));
    advancedLayout->addRow(m_builtIn);
    // In the order of ServiceUrls::kBaseUrls: one index picks the label, the key's name and the
    // field, so a label out of order would caption the wrong address.
    const std::array<const char *, ServiceUrls::kBaseUrlCount> urlLabels = {"定位：", "天气预报：", "天气：",
                                                                            "空气质量："};
    for (std::size_t i = 0; i < m_urls.size(); ++i) {
        m_urls[i] = new QLineEdit;
        // Named after its key, in the controls' lower camel case: "ipLookupBaseUrl".
        QString name = QString::fromLatin1(ServiceUrls::kBaseUrls[i].name);
        name[0] = name[0].toLower();
        m_urls[i]->setObjectName(name);
        m_urls[i]->setPlaceholderText(QStringLiteral("http://主机:端口"));
        advancedLayout->addRow(QString::fromUtf8(urlLabels[i]), m_urls[i]);
    }
    weatherLayout->addRow(advanced);
    m_tabs->addTab(weatherPage, QStringLiteral("天气"));

    // 窗口
    auto *windowPage = new QWidget;
    auto *windowLayout = new QFormLayout(windowPage);
    m_lock = new QCheckBox(QStringLiteral("锁定位置"));
    m_lock->setObjectName(QStringLiteral("lockPosition"));
    m_below = new QCheckBox(QStringLiteral("总在其他窗口下方"));
    m_below->setObjectName(QStringLiteral("stayBelow"));
    m_allWorkspaces = new QCheckBox(QStringLiteral("在所有工作区显示"));
    m_allWorkspaces->setObjectName(QStringLiteral("allWorkspaces"));
    m_opacity = new QSpinBox;
    m_opacity->setObjectName(QStringLiteral("opacity"));
    m_opacity->setRange(kLeastOpacity, 100);
    m_opacity->setSuffix(QStringLiteral(" %"));
    m_weekStart = new QComboBox;
    m_weekStart->setObjectName(QStringLiteral("weekStart"));
    // Row 0 is Monday and row 1 Sunday. The filling below and shown() convert by these numbers, so
    // the rows cannot be reordered on their own.
    m_weekStart->addItems({QStringLiteral("星期一"), QStringLiteral("星期日")});
    m_weekNumbers = new QCheckBox(QStringLiteral("月历显示周数"));
    m_weekNumbers->setObjectName(QStringLiteral("weekNumbers"));
    m_autostartBox = new QCheckBox(QStringLiteral("开机时启动"));
    m_autostartBox->setObjectName(QStringLiteral("autostart"));
    windowLayout->addRow(m_lock);
    windowLayout->addRow(m_below);
    windowLayout->addRow(m_allWorkspaces);
    windowLayout->addRow(QStringLiteral("不透明度："), m_opacity);
    windowLayout->addRow(QStringLiteral("每周第一天："), m_weekStart);
    windowLayout->addRow(m_weekNumbers);
    windowLayout->addRow(m_autostartBox);
    m_tabs->addTab(windowPage, QStringLiteral("窗口"));

    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setWordWrap(true);
    // Plain text: a failed save quotes a file name and what the file held, never markup to render.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setStyleSheet(QStringLiteral("color: #c62828"));
    m_error->hide();
    layout->addWidget(m_error);
    m_buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply);
    m_buttons->setObjectName(QStringLiteral("buttons"));
    m_buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    m_buttons->button(QDialogButtonBox::Apply)->setText(QStringLiteral("应用"));
    layout->addWidget(m_buttons);

    // The current settings into the controls.
    const bool chosen = current.placeSetByHand();
    m_chosenProvince = chosen ? current.province : QString();
    m_chosenCity = chosen ? current.city : QString();
    (chosen ? m_chosenPlace : m_autoPlace)->setChecked(true);
    m_placeLabel->setText(chosen ? QStringLiteral("%1 %2").arg(current.province, current.city)
                                 : QStringLiteral("（未指定）"));
    // A saved province the directory lacks gives -1 and leaves the box where it is. The saved
    // place stays in m_chosenProvince and m_chosenCity all the same, so opening the dialog does
    // not lose it.
    if (const qsizetype found = Provinces(m_places).indexOf(current.province); chosen && found >= 0)
        m_province->setCurrentIndex(int(found));
    showProvince(m_province->currentText());
    // Whole minutes: 1,830,000 ms is 30.5 minutes and shows as 30. The clamp works on 64 bits,
    // before the cast, so a huge interval becomes 180 instead of overflowing an int.
    m_interval->setValue(
        int(std::clamp<qint64>(current.refreshInterval.count() / 60'000, kLeastMinutes, kMostMinutes)));
    bool builtIn = true;
    for (std::size_t i = 0; i < m_urls.size(); ++i) {
        m_urls[i]->setText(current.urls.baseUrl(i));
        builtIn = builtIn && m_urls[i]->text().isEmpty();
    }
    m_builtIn->setChecked(builtIn);
    for (QLineEdit *url : m_urls)
        url->setEnabled(!builtIn);
    m_lock->setChecked(current.lockPosition);
    m_below->setChecked(current.stayBelow);
    m_allWorkspaces->setChecked(current.allWorkspaces);
    m_opacity->setValue(current.opacity);
    m_weekStart->setCurrentIndex(current.weekStartsOn == Qt::Sunday ? 1 : 0);
    m_weekNumbers->setChecked(current.weekNumbers);
    m_autostartBox->setChecked(m_autostart.isOn && m_autostart.isOn());
    // The baseline is what the controls show, not current itself. A file's interval of 5 minutes
    // is shown as 10, and that alone must not count as a change the user made.
    m_applied = shown();
    m_autostartApplied = m_autostartBox->isChecked();

    // The addresses stay in the disabled fields, so unticking the box brings them back; while it
    // is ticked, shown() takes them as empty.
    connect(m_builtIn, &QCheckBox::toggled, this, [this](bool on) {
        for (QLineEdit *url : m_urls)
            url->setEnabled(!on);
    });
    connect(m_search, &QLineEdit::textChanged, this, &SettingsDialog::search);
    // Clearing a search that holds text runs search() with an empty query, which lists the
    // province already. The direct call serves the case of an empty search, where clear() emits no
    // textChanged.
    connect(m_province, &QComboBox::currentTextChanged, this, [this](const QString &province) {
        m_search->clear();
        showProvince(province);
    });
    // Chosen when the user selects a row (a click, the arrow keys), not when the list merely takes the
    // focus: the view then makes its first row current without selecting it.
    connect(m_cities, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem *> selected = m_cities->selectedItems();
        if (!selected.isEmpty())
            chooseCity(m_cities->row(selected.first()));
    });
    connect(m_buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
    connect(m_buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &SettingsDialog::apply);
}

void SettingsDialog::showProvince(const QString &province)
{
    // Marking a row would otherwise emit itemSelectionChanged and so call chooseCity(), which
    // ticks 指定城市 although the user, with the place on automatic, is merely browsing a province.
    const QSignalBlocker blocker(m_cities);
    m_cities->clear();
    m_listed = CitiesOf(m_places, province);
    for (const PlaceEntry *place : m_listed) {
        m_cities->addItem(place->city);
        if (place->province == m_chosenProvince && place->city == m_chosenCity)
            m_cities->setCurrentRow(m_cities->count() - 1);
    }
}

void SettingsDialog::showFoundPlace(const QString &province, const QString &city)
{
    // The trim covers a missing half: an empty province with 广州 gives 广州 without a leading space,
    // and two empty names give an empty string, which brings the plain caption back.
    const QString place = QStringLiteral("%1 %2").arg(province, city).trimmed();
    m_autoPlace->setText(place.isEmpty() ? QStringLiteral("自动（按 IP 地址确定城市）")
                                         : QStringLiteral("自动（当前：%1）").arg(place));
}

void SettingsDialog::search(const QString &query)
{
    if (query.trimmed().isEmpty()) {
        showProvince(m_province->currentText());
        return;
    }
    // Blocked as in showProvince(). No match is selected here, so Enter in the search takes a lone
    // match or moves on to the list.
    const QSignalBlocker blocker(m_cities);
    m_cities->clear();
    m_listed = SearchPlaces(m_places, query, kMostListed);
    for (const PlaceEntry *place : m_listed)
        m_cities->addItem(CityLabel(*place));
}

// The user's picks and calls from outside both end here. A row outside the list is ignored, and
// nothing is saved before apply().
void SettingsDialog::chooseCity(int row)
{
    if (row < 0 || row >= m_listed.size())
        return;
    const PlaceEntry &place = *m_listed[row];
    m_chosenProvince = place.province;
    m_chosenCity = place.city;
    m_chosenPlace->setChecked(true);
    m_placeLabel->setText(QStringLiteral("%1 %2").arg(place.province, place.city));
    {
        // The province box shows the chosen place's province, leaving the search's list as it is.
        const QSignalBlocker blocker(m_province);
        m_province->setCurrentIndex(m_province->findText(place.province));
    }
    // When itemSelectionChanged led here, the row is selected already. A call from outside, or
    // Enter on a row that is current but not selected, still needs the highlight; the blocker
    // keeps it from calling this method again.
    if (m_cities->currentRow() != row || m_cities->selectedItems().isEmpty()) {
        const QSignalBlocker blocker(m_cities);
        m_cities->setCurrentRow(row);
    }
}

bool SettingsDialog::pickFromList()
{
    const QList<QListWidgetItem *> selected = m_cities->selectedItems();
    if (!selected.isEmpty()) {
        chooseCity(m_cities->row(selected.first()));
        return true;
    }
    // A lone match needs no selection first. The text test keeps a province that lists a single
    // city from being taken for a search result.
    if (m_cities->count() == 1 && !m_search->text().trimmed().isEmpty()) {
        chooseCity(0);
        return true;
    }
    return false;
}

bool SettingsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || (watched != m_search && watched != m_cities))
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter picks the selected match, or the only one, and the dialog stays open for the rest.
        // In the list Enter picks its current row. With several matches and none selected, Enter in
        // the search goes to the list instead, where the arrow keys choose; an empty search or an
        // empty list leaves Enter to the dialog (its default button).
        if (watched == m_cities && m_cities->currentRow() >= 0) {
            chooseCity(m_cities->currentRow());
            return true;
        }
        if (watched == m_search && !m_search->text().trimmed().isEmpty() && m_cities->count() > 0) {
            if (!pickFromList())
                m_cities->setFocus(Qt::OtherFocusReason);
            // Consumed whether or not a city was picked; otherwise Enter would go on to press OK
            // while the user is still choosing.
            return true;
        }
        return false;
    }
    if (watched == m_search && (key == Qt::Key_Down || key == Qt::Key_Up) && m_cities->count() > 0) {
        // The arrow keys in the search walk the matches below it, choosing as they go.
        const QList<QListWidgetItem *> selected = m_cities->selectedItems();
        // -1 stands for no selection: with three matches Down then gives row 0, and so does Up,
        // through max(-2, 0). On the last row Down stays there, as min(3, 2) is 2.
        const int at = selected.isEmpty() ? -1 : m_cities->row(selected.first());
        const int row = key == Qt::Key_Down ? std::min(at + 1, m_cities->count() - 1) : std::max(at - 1, 0);
        m_cities->setCurrentRow(row); // selects it: chosen through itemSelectionChanged
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

Settings SettingsDialog::shown() const
{
    Settings shown = m_current;
    // 指定城市 without a city counts as automatic and gives two empty names. The picked names
    // themselves are kept in the members, so switching to automatic and back restores them.
    const bool chosen = m_chosenPlace->isChecked() && !m_chosenCity.isEmpty();
    shown.province = chosen ? m_chosenProvince : QString();
    shown.city = chosen ? m_chosenCity : QString();
    shown.refreshInterval = Milliseconds(qint64(m_interval->value()) * 60'000);
    for (std::size_t i = 0; i < m_urls.size(); ++i)
        shown.urls.baseUrl(i) = m_builtIn->isChecked() ? QString() : m_urls[i]->text().trimmed();
    shown.lockPosition = m_lock->isChecked();
    shown.stayBelow = m_below->isChecked();
    shown.allWorkspaces = m_allWorkspaces->isChecked();
    shown.opacity = m_opacity->value();
    shown.weekStartsOn = m_weekStart->currentIndex() == 1 ? Qt::Sunday : Qt::Monday;
    shown.weekNumbers = m_weekNumbers->isChecked();
    return shown;
}

QList<SettingChange> SettingsDialog::changes() const
{
    return SettingChanges(m_applied, shown());
}

Settings SettingsDialog::values() const
{
    // Through the file reader's own parsing: the settings are what a second zavu will read.
    Settings settings = m_current;
    // Measured from m_current, unlike changes(), because the differences are applied to a copy of
    // it.
    for (const SettingChange &change : SettingChanges(m_current, shown()))
        ApplySetting(settings, change.section, change.key, change.value);
    return settings;
}

// Checks the values, writes the file, then switches autostart. A step that fails shows its reason
// and returns false before its baseline moves, so the next apply tries the same change again.
bool SettingsDialog::apply()
{
    const QList<SettingChange> toWrite = changes();
    // The whole set is checked before anything is written, so one bad address keeps the other
    // changes out of the file too.
    for (const SettingChange &change : toWrite) {
        if (change.value.isEmpty())
            continue; // an empty value clears the key's setting
        const QString problem = CheckSetting(change.section, change.key, change.value);
        if (!problem.isEmpty()) {
            showError(QStringLiteral("%1：%2").arg(change.key, problem));
            return false;
        }
    }
    if (!toWrite.isEmpty()) {
        const QString problem = m_file.isEmpty() ? QStringLiteral("没有设置文件（HOME 未设置）")
                                                 : SaveSettingChanges(m_file, toWrite);
        if (!problem.isEmpty()) {
            showError(QStringLiteral("无法保存设置：%1").arg(problem));
            return false;
        }
        m_applied = shown();
    }
    // Autostart has no key in the settings file, hence its own baseline; without a set function
    // the step is skipped.
    if (m_autostartBox->isChecked() != m_autostartApplied && m_autostart.set) {
        const QString problem = m_autostart.set(m_autostartBox->isChecked());
        if (!problem.isEmpty()) {
            showError(QStringLiteral("无法更改开机启动：%1").arg(problem));
            return false;
        }
        m_autostartApplied = m_autostartBox->isChecked();
    }
    m_error->hide();
    // Through values(), so that listeners get the settings as the file's parser reads them. A
    // change of autostart alone emits nothing, since no key was written.
    m_current = values();
    if (!toWrite.isEmpty())
        emit applied(m_current);
    return true;
}

void SettingsDialog::accept()
{
    // A failed apply leaves the dialog open with the reason in view. Cancel closes it without
    // undoing what Apply has already written.
    if (apply())
        QDialog::accept();
}

QString SettingsDialog::error() const
{
    // isHidden() tells the label's own state, so the answer holds while the dialog is not on
    // screen; isVisible() would be false then.
    return m_error->isHidden() ? QString() : m_error->text();
}

void SettingsDialog::showError(const QString &text)
{
    m_error->setText(text);
    m_error->show();
}
