// A test that draws on the GL renderer on Mesa: a fresh landscape context
// and the GL layer's caches as a fresh run has them, before and after.
#pragma once
#include "GLLayerState.h"
#include "MesaFrameSupport.h"

#include <gtest/gtest.h>

class MesaFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetGLLayerCaches();
        ASSERT_EQ(1, context.Open(kMesaFrameH, kMesaFrameW));
    }
    void TearDown() override
    {
        context.Close();
        ResetGLLayerCaches();
    }
    CEglContext context;
};
