/*
 * Swaps in a handler that records message box texts, then restores the previous one and expects
 * the next text on stderr.
 */
#include "core/messagebox.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(MessageBox, HandlerReceivesTextAndCanBeRestored)
{
    QStringList shown;
    // The lambda refers to the local list, so it must be replaced before the test returns.
    const MessageBoxHandler previous = SetMessageBoxHandler([&](const QString &text) { shown << text; });
    ShowMessageBox(QStringLiteral("图片不存在！"));
    EXPECT_EQ(shown, QStringList{QStringLiteral("图片不存在！")});

    const MessageBoxHandler mine = SetMessageBoxHandler(previous);
    EXPECT_TRUE(mine);
    testing::internal::CaptureStderr();
    ShowMessageBox(QStringLiteral("更新标志文件不存在！"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "zavu: 更新标志文件不存在！\n");
    EXPECT_EQ(shown.size(), 1);
}

} // namespace
