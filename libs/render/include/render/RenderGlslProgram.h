#pragma once

#include <QOpenGLFunctions_2_1>

#include "utils/CRetainableBase.h"

// A fragment program that turns a YUV texture into RGB; throws COpenGlException when it cannot
// be built.
class RenderGlslProgram : public utils::CRetainableBase {
public:
    RenderGlslProgram(QOpenGLFunctions_2_1* gl, const char* fragmentSource);

    void Use(int width, int height);
    void Unuse();

private:
    QOpenGLFunctions_2_1* m_Gl;
    GLuint m_Program = 0;
    GLuint m_FragmentShader = 0;
    GLint m_Sampler = -1;
    GLint m_Sampler2 = -1;
    GLint m_Width = -1;
    GLint m_Height = -1;
};
