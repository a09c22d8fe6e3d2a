#include "watch/qt/dialog_vorn.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

#include "widgets_app.h"

namespace quorvel::dialog_wache {
namespace {

TEST(DialogVorn, AMinimisedModalDialogIsRestoredAndRaised) {
  quorvel::testing::widgets_app();
  nach_vorn_qt();  // nothing modal: nothing happens
  QDialog dialog;
  dialog.setModal(true);
  dialog.show();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
  dialog.showMinimized();
  QApplication::processEvents();
  ASSERT_TRUE(dialog.isMinimized());
  nach_vorn_qt();
  EXPECT_FALSE(dialog.isMinimized());
  EXPECT_TRUE(dialog.isVisible());
}

}  // namespace
}  // namespace quorvel::dialog_wache
