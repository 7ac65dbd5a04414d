#pragma once

#include "widgets/WidgetsKit.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>

int qInitResources_widgets();
int qCleanupResources_widgets();

// Takes the kit's compiled-in pictures away for one test.
class WithoutPictures : public testing::Test {
protected:
    void SetUp() override
    {
        InitWidgetsKit(); // the kit registers them first
        qCleanupResources_widgets();
        ASSERT_TRUE(QImage(QStringLiteral(":/VL/QVLMessageWindow.data/border_img.png")).isNull());
    }
    void TearDown() override { qInitResources_widgets(); }
};
