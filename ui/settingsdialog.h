#pragma once

#include "places/placesearch.h"
#include "settings/settings.h"
#include "settings/settingsfile.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;
class QTabWidget;

// The settings a person can click: the place (by IP, or chosen from the city directory by province
// and city or by a search in Chinese, pinyin or its initials), the weather's refresh interval and
// services, and the window's lock, layer, workspaces, opacity, first weekday and autostart.
//
// Apply (and OK) writes only the keys whose controls the user changed, through the settings file's
// writer, which keeps every other line; then it reports the new settings, which the widget applies at
// once. A file that cannot be written leaves the file and the dialog's values as they were, and says
// why in the dialog.
//
// Code outside finds the controls by their object names, as findChild does: autoPlace, chosenPlace,
// search, province, cities, interval, builtInGateway, the service fields named after their keys
// (ipLookupBaseUrl, forecastBaseUrl, weatherBaseUrl, airQualityBaseUrl), lockPosition, stayBelow,
// allWorkspaces, opacity, weekStart, weekNumbers, autostart, error, buttons and tabs.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    // Autostart lives outside the settings file: its entry is asked for and changed through these.
    struct Autostart
    {
        std::function<bool()> isOn;
        std::function<QString(bool on)> set; // empty: done; else why not
    };

    SettingsDialog(const Settings &current, const QString &settingsFile, QList<PlaceEntry> places,
                   Autostart autostart, QWidget *parent = nullptr);

    // The settings as the controls show them.
    Settings values() const;
    // The keys to write: those whose control shows another value than when the dialog opened or was
    // last applied.
    QList<SettingChange> changes() const;
    // Writes the changes and reports them; false, with the reason shown, when they could not be
    // written or a value is not valid.
    bool apply();
    QString error() const;

    // The place the IP address gave, named beside 自动 (自动（当前：广东 广州）); empty: none known.
    void showFoundPlace(const QString &province, const QString &city);

    // The place search: the city list shows what a query finds.
    void search(const QString &query);
    // Chooses the listed city at row (after a search or a province); the province box follows it.
    void chooseCity(int row);

signals:
    // The settings were written: the widget takes them on.
    void applied(const Settings &settings);

protected:
    void accept() override;
    // Enter and the arrow keys in the city search and the city list.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The settings with what the controls show in place of theirs, as they are before the file's
    // reader has checked them.
    Settings shown() const;
    void showProvince(const QString &province);
    void showError(const QString &text);
    // Chooses the selected match, or the only one of a search; false when there is none to choose.
    bool pickFromList();

    Settings m_current;
    QString m_file;
    QList<PlaceEntry> m_places;
    Autostart m_autostart;
    Settings m_applied; // as the controls showed them at the last apply
    bool m_autostartApplied = false;
    QString m_chosenProvince; // the place chosen, as the directory names it
    QString m_chosenCity;
    QList<const PlaceEntry *> m_listed; // the cities the list shows

    QTabWidget *m_tabs = nullptr;
    QRadioButton *m_autoPlace = nullptr;
    QRadioButton *m_chosenPlace = nullptr;
    QLineEdit *m_search = nullptr;
    QComboBox *m_province = nullptr;
    QListWidget *m_cities = nullptr;
    QLabel *m_placeLabel = nullptr;
    QSpinBox *m_interval = nullptr;
    QCheckBox *m_builtIn = nullptr;
    std::array<QLineEdit *, ServiceUrls::kBaseUrlCount> m_urls{}; // in the order of ServiceUrls::kBaseUrls
    QCheckBox *m_lock = nullptr;
    QCheckBox *m_below = nullptr;
    QCheckBox *m_allWorkspaces = nullptr;
    QSpinBox *m_opacity = nullptr;
    QComboBox *m_weekStart = nullptr;
    QCheckBox *m_weekNumbers = nullptr;
    QCheckBox *m_autostartBox = nullptr;
    QLabel *m_error = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};
