#pragma once

#include <QFrame>

#include <array>

class QToolButton;
class QSpinBox;

// The month view's way to a far month: a small popup with the year, which can be typed or stepped
// (PageUp and PageDown: ten years), and the twelve months as buttons. A month button, or Enter,
// chooses; Escape or a click elsewhere closes without choosing. The arrow keys move among the months;
// Tab goes between the year and the months.
class MonthPicker : public QFrame
{
    Q_OBJECT

public:
    // A picker of the months from first to last (each year * 12 + month - 1).
    MonthPicker(int firstYear, int firstMonth, int lastYear, int lastMonth, QWidget *parent = nullptr);

    // Shows the picker at topLeft (global coordinates), moved inside the screen there, with year and
    // month selected and the year ready to be typed over.
    void openAt(QPoint topLeft, int year, int month);

    int year() const;
    // The month the months' buttons have selected, 1 to 12.
    int month() const { return m_month; }
    QSpinBox *yearBox() const { return m_year; }
    QToolButton *monthButton(int month) const;

signals:
    void chosen(int year, int month);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // The months' buttons' arrow keys move in their grid, not along the tab order.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose(int month);
    // Handles a key on the months or the year; false when it is not one of the picker's.
    bool handleKey(QKeyEvent *event);
    void selectMonth(int month);
    // Months outside the range are not offered.
    void enableMonths();
    bool inRange(int year, int month) const;

    int m_first;
    int m_last;
    int m_month = 1;
    QSpinBox *m_year = nullptr;
    std::array<QToolButton *, 12> m_months{};
};
