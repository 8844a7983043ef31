/*
 * Lets the user pick a year and a month in a popup and reports the pair through chosen. openAt
 * sets the year and the selected month, then places and shows the popup; a click or Enter ends in
 * choose, which checks the range, hides the popup and emits. Keys reach handleKey from the buttons
 * through the event filter and from the year box through keyPressEvent. The selected month is kept
 * apart from the focused button: arrow keys move the focus alone.
 */
#include "monthpicker.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kColumns = 4;

} // namespace

// Numbering the months in one run makes the range a plain comparison across years: December 2024
// is 24299 and January 2025 is 24300.
MonthPicker::MonthPicker(int firstYear, int firstMonth, int lastYear, int lastMonth, QWidget *parent)
    : QFrame(parent, Qt::Popup), m_first(firstYear * 12 + firstMonth - 1),
      m_last(lastYear * 12 + lastMonth - 1)
{
    setFrameShape(QFrame::StyledPanel);
    setWindowTitle(QStringLiteral("选择年月"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    m_year = new QSpinBox(this);
    m_year->setRange(firstYear, lastYear);
    m_year->setSuffix(QStringLiteral(" 年"));
    m_year->setAccessibleName(QStringLiteral("年"));
    m_year->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_year);
    // Connected after setRange, which may change the value: enableMonths would then run while the
    // buttons are still null.
    connect(m_year, &QSpinBox::valueChanged, this, &MonthPicker::enableMonths);

    auto *grid = new QGridLayout;
    grid->setSpacing(4);
    for (int i = 0; i < 12; ++i) {
        auto *button = new QToolButton(this);
        button->setText(QStringLiteral("%1月").arg(i + 1));
        button->setCheckable(true);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setMinimumSize(48, 26);
        connect(button, &QToolButton::clicked, this, [this, i] { choose(i + 1); });
        button->installEventFilter(this);
        // Four to a row: August, i = 7, goes to row 1, column 3.
        grid->addWidget(button, i / kColumns, i % kColumns);
        m_months[std::size_t(i)] = button;
    }
    layout->addLayout(grid);
    setTabOrder(m_year, m_months[0]);
}

int MonthPicker::year() const
{
    return m_year->value();
}

QToolButton *MonthPicker::monthButton(int month) const
{
    return month >= 1 && month <= 12 ? m_months[std::size_t(month - 1)] : nullptr;
}

bool MonthPicker::inRange(int year, int month) const
{
    const int number = year * 12 + month - 1;
    return number >= m_first && number <= m_last;
}

void MonthPicker::openAt(QPoint topLeft, int year, int month)
{
    m_year->setValue(year);
    selectMonth(month);
    // Needed besides the signal, which setValue does not send when the year stays the same.
    enableMonths();
    adjustSize();
    const auto place = [this, topLeft] {
        QPoint at = topLeft;
        const QScreen *screen = QGuiApplication::screenAt(topLeft);
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen) {
            const QRect available = screen->availableGeometry();
            // right() is the last pixel inside, hence the + 1: on a screen from 0 to 1919 a popup
            // 200 wide starts at 1720 at most. The max keeps the upper bound from falling below
            // the lower one, which std::clamp does not allow; a popup wider than the screen starts
            // at its left edge.
            at.setX(std::clamp(at.x(), available.left(),
                               std::max(available.left(), available.right() + 1 - width())));
            at.setY(std::clamp(at.y(), available.top(),
                               std::max(available.top(), available.bottom() + 1 - height())));
        }
        move(at);
    };
    place();
    show();
    place(); // the style may have given it a few pixels more on showing
    raise();
    activateWindow();
    m_year->setFocus(Qt::PopupFocusReason);
    m_year->selectAll(); // typed digits replace the year
}

void MonthPicker::selectMonth(int month)
{
    m_month = std::clamp(month, 1, 12);
    // The buttons are in no exclusive group, so each one is set here.
    for (int i = 0; i < 12; ++i)
        m_months[std::size_t(i)]->setChecked(i + 1 == m_month);
}

void MonthPicker::enableMonths()
{
    for (int i = 0; i < 12; ++i)
        m_months[std::size_t(i)]->setEnabled(inRange(year(), i + 1));
}

void MonthPicker::choose(int month)
{
    m_year->interpretText(); // a year typed but not yet taken
    if (!inRange(year(), month)) {
        // The click has already toggled the button's check, so the earlier selection is put back.
        selectMonth(m_month);
        return;
    }
    selectMonth(month);
    // Hidden before the signal, as the month view's handler takes the focus back to itself.
    hide();
    emit chosen(year(), month);
}

void MonthPicker::keyPressEvent(QKeyEvent *event)
{
    // Enter in the year box arrives here, since the spin box passes it on. Keys not handled go to
    // the base class, which closes a popup on Escape.
    if (!handleKey(event))
        QFrame::keyPressEvent(event);
}

bool MonthPicker::eventFilter(QObject *watched, QEvent *event)
{
    // The filter runs before the button sees the key, and true keeps the key from it.
    if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent *>(event)))
        return true;
    return QFrame::eventFilter(watched, event);
}

bool MonthPicker::handleKey(QKeyEvent *event)
{
    const auto focused = std::find(m_months.begin(), m_months.end(), focusWidget());
    const bool onMonth = focused != m_months.end();
    // Enter takes the focused month, or from the year box the selected one: with August selected,
    // current is 7 and choose gets 8.
    const int current = onMonth ? int(focused - m_months.begin()) : m_month - 1;
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        choose(current + 1);
        event->accept();
        return true;
    case Qt::Key_Left:
        step = -1;
        break;
    case Qt::Key_Right:
        step = 1;
        break;
    case Qt::Key_Up:
        step = -kColumns;
        break;
    case Qt::Key_Down:
        step = kColumns;
        break;
    default:
        return false;
    }
    if (!onMonth)
        return false; // the year's own arrows step it
    // Right from April goes on to May in the next row; Down from November would be 14, so the
    // focus stays. The key is accepted either way, which keeps it from moving the focus along the
    // tab order.
    const int next = current + step;
    if (next >= 0 && next < 12)
        m_months[std::size_t(next)]->setFocus(Qt::TabFocusReason);
    event->accept();
    return true;
}
