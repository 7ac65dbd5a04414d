/*
 * Compiles one fragment shader and links it into a program on construction. Any failure throws
 * COpenGlException carrying the driver's log. The constructor also looks up four uniforms that the
 * shader may or may not declare. Use binds the program and sets only the uniforms that were found,
 * and Unuse unbinds every program.
 */
#include "render/RenderGlslProgram.h"

#include <string>

#include "render/COpenGlException.h"

RenderGlslProgram::RenderGlslProgram(QOpenGLFunctions_2_1* gl, const char* fragmentSource) : m_Gl(gl)
{
    // Zero-filled and shared by both failure paths; GL truncates a longer log to this size and
    // terminates it.
    char log[1024] = {};
    m_FragmentShader = gl->glCreateShader(GL_FRAGMENT_SHADER);
    if (m_FragmentShader == 0)
        throw COpenGlException("OpenGl m_fragment_shader is null: ");
    gl->glShaderSource(m_FragmentShader, 1, &fragmentSource, nullptr);
    gl->glCompileShader(m_FragmentShader);
    GLint status = GL_FALSE;
    gl->glGetShaderiv(m_FragmentShader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        gl->glGetShaderInfoLog(m_FragmentShader, sizeof log, nullptr, log);
        throw COpenGlException(std::string("OpenGl CompileShader error: ") + log);
    }
    m_Program = gl->glCreateProgram();
    gl->glAttachShader(m_Program, m_FragmentShader);
    gl->glLinkProgram(m_Program);
    gl->glGetProgramiv(m_Program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        gl->glGetProgramInfoLog(m_Program, sizeof log, nullptr, log);
        throw COpenGlException(std::string("OpenGl LinkProgram error: ") + log);
    }
    // glGetUniformLocation gives -1 for a name the linked program lacks, so each location is
    // tested for >= 0 in Use.
    m_Sampler = gl->glGetUniformLocation(m_Program, "texture_sampler_id");
    m_Sampler2 = gl->glGetUniformLocation(m_Program, "texture_sampler_id2");
    m_Width = gl->glGetUniformLocation(m_Program, "texture_width");
    m_Height = gl->glGetUniformLocation(m_Program, "texture_height");
}

void RenderGlslProgram::Use(int width, int height)
{
    m_Gl->glUseProgram(m_Program);
    // The first sampler reads texture unit 0 and the second reads unit 1; width and height are
    // passed as floats.
    if (m_Sampler >= 0)
        m_Gl->glUniform1i(m_Sampler, 0);
    if (m_Sampler2 >= 0)
        m_Gl->glUniform1i(m_Sampler2, 1);
    if (m_Width >= 0)
        m_Gl->glUniform1f(m_Width, static_cast<float>(width));
    if (m_Height >= 0)
        m_Gl->glUniform1f(m_Height, static_cast<float>(height));
}

void RenderGlslProgram::Unuse() { m_Gl->glUseProgram(0); }
