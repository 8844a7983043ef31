// The window's picture: composed in full from the background and the visible controls.
#include "QeloButtonDlg.h"

#include <QPainter>

void CQELOButtonDlg::ComposeLayeredWindow()
{
    // At the screen's device pixel ratio: on a HiDPI screen text and images get all its pixels.
    QImage picture = NewPicture(kWidth, kHeight, devicePixelRatioF());
    if (!m_pBkImage.isNull()) {
        QPainter painter(&picture);
        painter.drawImage(QRect(0, 0, kWidth, kHeight), m_pBkImage);
    }
    for (QObject *child : children()) {
        auto *control = qobject_cast<CPicControlStatic *>(child);
        if (control && !control->isHidden())
            control->Draw(&picture, Rect::fromQRect(control->geometry()));
    }
    m_picture = std::move(picture);
    update();
}

void CQELOButtonDlg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, m_picture);
}
