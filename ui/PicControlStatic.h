#pragma once

#include "drawing.h"

#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

// The image-and-text control every visible element of the calendar window is made of. It draws, in
// order: its main image (in practice the skin background, scaled to the whole window and cut to the
// part under the control), an optional overlay (a button face or the weather icon) switched to a
// hover face while the mouse is over it, and an optional text with its own font, colour and
// alignment, with a drop shadow or with one highlighted range drawn in a green box.
//
// The control draws into any picture at any place (Draw); the window composes its picture from the
// controls. The control's own widget paints nothing, so that only the composition is seen.
class CPicControlStatic : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kStyleText = 13;    // mouse input falls through to the window
    static constexpr int kStyleButton = 269; // reports clicks (clicked) and reacts to hover

    enum State { StateNormal = 0, StateHover = 1, StateDisabled = 2, StateSpare = 3 };

    // Creates the control as a hidden child of parent at rect; name is never drawn.
    CPicControlStatic(const QString &name, int style, const Rect &rect, QWidget *parent, int id);

    void SetTextFont(int height, int weight, const QString &face);
    bool SetupControl(const QString &imagePath, bool keepAspect, const QString &text, int textPlace,
                      float ratio, bool stretch, const Rect &placement);
    bool SetButtonImage(const QString &path);
    bool SetStateImage(const QString &path, int state);
    bool ChangeImage(const QString &path);
    void SetText(const QString &text);
    void SetHighlightRange(int start, int end);
    void SetHighlightTextColor(int start, int end, int r, int g, int b);
    bool SetState(int state);
    void Redraw();
    // Draws the whole control into target at dest (a rectangle of the control's size).
    void Draw(QImage *target, const Rect &dest);
    // The keep-aspect placement of the main image in rc.
    void FitImageRect(Rect &rc, bool stretched) const;

    int id() const { return m_nId; }
    const QString &text() const { return m_strText; }
    int state() const { return m_nState; }
    Rect textRect() const { return m_rcText; }
    int highlightStart() const { return m_nHighlightStart; }
    int highlightEnd() const { return m_nHighlightEnd; }
    bool highlightOn() const { return m_highlightBrush.has_value(); }
    // The file the overlay was last loaded from by SetButtonImage (empty when none).
    const QString &buttonImagePath() const { return m_strButtonImagePath; }
    bool overlayIsStateImage(int state) const;

    // Settings the window layout writes directly.
    int m_nAlign = 1; // 1 centred, anything else left
    int m_nTextR = 255;
    int m_nTextG = 255;
    int m_nTextB = 255;
    bool m_bShadow = false;

signals:
    void clicked(int id);
    // The look changed under the mouse: the window should compose itself again.
    void parentPaintRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    using ImagePtr = std::shared_ptr<const QImage>;

    ImagePtr loadMainImage(const QString &path) const;
    void onMouseOver();

    std::optional<LogFont> m_pFont;
    Rect m_rcPlacement;
    Rect m_rcText;
    Rect m_rcClient;
    bool m_bKeepAspect = false;
    QString m_strText;
    QString m_strImagePath;
    QString m_strButtonImagePath;
    int m_nState = StateNormal;
    ImagePtr m_pImage;
    ImagePtr m_pOverlay;
    std::array<ImagePtr, 4> m_pStateImages;
    bool m_bTracking = false;
    bool m_bStretch = false;
    int m_nHiBackR = 68, m_nHiBackG = 172, m_nHiBackB = 83;
    int m_nHiTextR = 255, m_nHiTextG = 255, m_nHiTextB = 255;
    int m_nHighlightStart = 0;
    int m_nHighlightEnd = 0;
    std::optional<QColor> m_highlightBrush; // present: highlighting is on
    int m_nId = 0;
    int m_nStyle = kStyleText;
};

// A message box "图片不存在！" when path does not exist; true when it exists.
bool CheckImageExists(const QString &path);

inline constexpr auto kImageMissingText = u"图片不存在！";
